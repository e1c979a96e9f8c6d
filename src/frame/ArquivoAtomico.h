#pragma once
// Crash-safe file writes: the target is always either the old file or the complete new
// one, never a half-written or emptied file. The one place where the program asks the
// operating system for durable writes (a Windows build replaces this file).
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nv {

// Writes `texto` to `caminho` through a file in the same folder (created when missing)
// that has no name until it is complete: written, flushed to disk, given the
// permissions of the file it replaces (or of a plain new file), then put under the
// target's name. With `sincronizarPasta` the folder entry is made durable too; a caller
// writing many files in one folder may skip it and call SincronizarPasta once at the
// end, or use TGravacaoEmLote. Raises ENvDFeException.
void GravarArquivoAtomico(const std::string& caminho, const std::string& texto,
                          bool sincronizarPasta = true);

// The template (for mkstemp) of a temporary file in `pasta` ("" or ending in '/'): its
// name carries this process's id, so that a write cut short by a kill can be told from
// one in progress.
std::string ModeloTemporario(const std::string& pasta);
// Removes from `pasta` the temporary files left by writers that were killed between
// creating and renaming them (processes that are gone), once per folder and process.
// Errors are ignored: those files are never read.
void LimparTemporariosOrfaos(const std::string& pasta);

// Makes the renames done in `pasta` durable. Errors are ignored: the files are in
// place whatever this says.
void SincronizarPasta(const std::string& pasta);

// Many files written with the same guarantee but one flush to disk for the whole batch
// instead of one per file (a flush costs milliseconds, the writing of a small file
// microseconds). Each Adicionar writes the text into a nameless file of the target's
// folder; Concluir flushes them all at once, then gives each its name and makes each
// folder durable once. A process killed before Concluir leaves nothing behind: nameless
// files vanish with it. Files of a batch left unconcluded (an error, an exception) are
// discarded by the destructor; the targets keep their old contents.
class TGravacaoEmLote {
  public:
    // Without `sincronizarPastas` the folders are left for the caller to sync.
    explicit TGravacaoEmLote(bool sincronizarPastas = true);
    ~TGravacaoEmLote();
    TGravacaoEmLote(const TGravacaoEmLote&) = delete;
    TGravacaoEmLote& operator=(const TGravacaoEmLote&) = delete;

    // Raises ENvDFeException ("Não foi possível gravar o arquivo ...") for this file
    // only; the files added before stay in the batch.
    void Adicionar(const std::string& caminho, const std::string& texto);
    // Flushes the files written so far to disk, still nameless, so that a writer that
    // calls it now and then while more files are coming leaves Concluir's flush little
    // to wait for. A failure is not raised here: Concluir then flushes file by file,
    // which reports it for the file it concerns.
    void Adiantar();
    // Raises ENvDFeException naming the first file that could not be put in place; the
    // files named before it are in place.
    void Concluir();
    // Files added and not yet concluded.
    std::size_t Pendentes() const;
    // Files the batch keeps open at most: reaching it, Adicionar concludes those pending.
    std::size_t Limite() const { return FLimiteAbertos; }

  private:
    struct TPendente;
    void ConcluirPendentes();
    std::vector<std::unique_ptr<TPendente>> FPendentes;
    std::size_t FLimiteAbertos;
    bool FSincronizarPastas;
    bool FAdiantarFalhou = false;
    std::string FUltimaPasta;
    std::optional<unsigned> FModoNovo;
};

}  // namespace nv
