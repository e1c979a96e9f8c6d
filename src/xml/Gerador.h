#pragma once
// TGerador: writes an XML document as text, one group or typed field at a time. Field
// values are converted to the text form of their type, checked against the given sizes,
// and every problem becomes an alert line; the writer never raises for bad data.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/TipoCampo.h"
#include "xml/Valor.h"

namespace nv {

struct TGeradorOpcoes {
    char DecimalChar = '.';
    bool SomenteValidar = false;  // field calls check and alert, but append nothing
    bool IdentarXML = false;      // one element per line, indented, ended by CR LF
    bool RetirarEspacos = true;   // runs of spaces in content collapse to one
    bool RetirarAcentos = true;   // content folded to printable ASCII
    int TamanhoIdentacao = 3;     // spaces per indentation level
    bool SuprimirDecimais = false;
    bool TagVaziaNoFormatoResumido = true;  // <tag/> instead of <tag></tag>
    std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
    std::string QuebraLinha;  // what a line break inside content becomes
};

// Text treatment of element content: folding to ASCII, escaping, space collapsing, line
// breaks and trimming, as the options ask. Shared with the other XML writers.
std::string TratarTextoXML(std::string_view texto, const TGeradorOpcoes& opcoes);
// Same, appending the result to `destino`.
void AcrescentarTextoTratado(std::string& destino, std::string_view texto,
                             const TGeradorOpcoes& opcoes);

// Number of characters (code points) of a UTF-8 text; each invalid byte counts as one.
std::size_t ContarCaracteres(std::string_view texto);

class TGerador {
  public:
    std::string ArquivoFormatoXML;
    std::vector<std::string> ListaDeAlertas;
    TGeradorOpcoes Opcoes;
    std::string Prefixo;

    // Line-oriented text mirror, filled only from template lines in LayoutArquivoTXT.
    std::string ArquivoFormatoTXT;
    std::vector<std::string> LayoutArquivoTXT;
    std::string IDNivel;

    // Opens a group, or closes it when the text begins with '/'. The text may carry
    // attributes and is written unchanged between '<' and '>'.
    void GravarGrupo(const std::string& grupo, const std::string& id = "", bool identar = true);

    // Writes one typed field. `ocorrencia` is 1 for a required element, 0 for an
    // optional one; a negative occurrence makes the call do nothing.
    void GravarCampo(TTipoCampoXML tipo, const std::string& id, const std::string& tag, int16_t min,
                     int16_t max, int16_t ocorrencia, const TValor& valor,
                     const std::string& descricao = "", bool tratarTexto = true,
                     const std::string& atributo = "");

    void RegistrarAlerta(const std::string& id, const std::string& tag,
                         const std::string& descricao, const std::string& mensagem);

    void AcrescentarTexto(std::string_view texto) { ArquivoFormatoXML.append(texto); }

    // Opening text of every group still open, each in '<' and '>'.
    const std::string& TagsAbertas() const { return tagsAbertas_; }
    int NivelIdentacao() const { return nivel_; }

  private:
    void Identar();
    void AtualizarEspelhoTXT(std::string_view nome, std::string_view texto);
    void AbrirNivelTXT();

    std::string tagsAbertas_;
    int nivel_ = 0;
};

}  // namespace nv
