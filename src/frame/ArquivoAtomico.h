#pragma once
// Crash-safe file writes: the target is always either the old file or the complete new
// one, never a half-written or emptied file. The one place where the program asks the
// operating system for durable writes (a Windows build replaces this file).
#include <string>

namespace nv {

// Writes `texto` to `caminho` through a temporary file in the same folder (created when
// missing): written, flushed to disk, given the permissions of the file it replaces (or
// of a plain new file), then renamed over the target. With `sincronizarPasta` the
// folder entry is made durable too; a caller writing many files in one folder may skip
// it and call SincronizarPasta once at the end. Raises ENvDFeException.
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

}  // namespace nv
