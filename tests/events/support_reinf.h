#pragma once
// What the event tests share: a Reinf component set up with the test certificate and the
// official schemas, the full road of one event (generate, sign, read back, validate), and
// the outside judges (xmlsec1 for the signature, xmllint for the official XSD).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/ReinfEvento.h"
#include "frame/NvDFe.h"

namespace nvteste {

// The layouts whose official XSDs every event kind must satisfy.
inline const std::vector<nv::TVersaoReinf> kVersoesOficiais = {nv::TVersaoReinf::v2_01_01,
                                                               nv::TVersaoReinf::v2_01_02};

std::string Pki(const std::string& arquivo);
std::string VersaoNome(nv::TVersaoReinf v);

// A component like the Reinf component as far as the events go: its configuration is a
// TConfiguracoesReinf, the certificate is the test e-CNPJ PFX, the schemas are the
// official ones, the environment is the restricted production.
class TComponenteReinfTeste : public nv::TNvDFe {
  public:
    explicit TComponenteReinfTeste(nv::TVersaoReinf versao = nv::TVersaoReinf::v2_01_02);
    nv::TConfiguracoesReinf& Cfg();
};

// Generation, signing, Id read-back and validation, as the container does them. Returns
// the signed document (TextoXML).
std::string Processar(nv::TReinfEvento& evento);

// Processar, failing with the error's message instead of raising it.
::testing::AssertionResult Processado(nv::TReinfEvento& evento);
// Processado, then both outside judges (EventoAceito), then no alert from the writer.
::testing::AssertionResult AceitoSemAlertas(nv::TReinfEvento& evento);

struct TSaida {
    int rc = -1;
    std::string texto;
};
TSaida Executar(const std::string& comando);

// xmlsec1 verifies the signature of the event whose root element is `raiz`, with the
// test chain as trust anchors.
::testing::AssertionResult XmlsecVerifica(const std::string& xml, const std::string& raiz);
// xmllint validates the document against an official XSD of the schema folder.
::testing::AssertionResult XsdAceita(const std::string& xml, const std::string& arquivoXsd);
// Both judges for a processed event: its kind's official XSD under its configured layout,
// and xmlsec1.
::testing::AssertionResult EventoAceito(const nv::TReinfEvento& evento);

// Value of the first element `tag` of the document ("" when absent), and whether the
// element occurs at all.
std::string Valor(const std::string& xml, const std::string& tag);
bool Tem(const std::string& xml, const std::string& tag);
// How many elements `tag` the document has.
std::size_t Ocorrencias(const std::string& xml, const std::string& tag);
// The writer's alerts of the event, one a line.
std::string ListaAlertas(const nv::TReinfEvento& evento);

// One case of a table of presence and repetition rules: a change to a valid event and
// what the generated document or the writer's alerts must then show.
template <class TEvento>
struct TCasoRegra {
    const char* Nome;
    void (*Alterar)(TEvento&);
    const char* Alerta;    // text one alert must contain; null: no alert
    const char* Elemento;  // element whose count is checked; null: none
    std::size_t Quantidade = 0;
};

// Generates the event (no signing) after the case's change and checks it.
template <class TEvento>
void VerificarCaso(nv::TReinfEvento& evento, TEvento& concreto, const TCasoRegra<TEvento>& caso) {
    SCOPED_TRACE(caso.Nome);
    caso.Alterar(concreto);
    ASSERT_TRUE(evento.GerarDocumento());
    const std::string alertas = ListaAlertas(evento);
    if (caso.Alerta) {
        EXPECT_NE(alertas.find(caso.Alerta), std::string::npos) << alertas;
    } else {
        EXPECT_EQ(alertas, "");
    }
    if (caso.Elemento) {
        EXPECT_EQ(Ocorrencias(evento.TextoXML, caso.Elemento), caso.Quantidade) << evento.TextoXML;
    }
}

// Occurrences of `trecho` in `texto`.
std::size_t Quantas(const std::string& texto, const std::string& trecho);

// An event generated and not signed: its text and the writer's alerts.
struct TDocumentoGerado {
    std::string xml;
    std::vector<std::string> alertas;
};

// A fresh event of kind TEv under the layout `versao`, filled by `preencher`, generated.
template <class TEv>
TDocumentoGerado GerarSemAssinar(const std::function<void(TEv&)>& preencher,
                                 nv::TVersaoReinf versao = nv::TVersaoReinf::v2_01_02) {
    TComponenteReinfTeste comp(versao);
    TEv e(&comp);
    preencher(e);
    EXPECT_TRUE(e.GerarDocumento());
    return {e.TextoXML, e.Gerador.ListaDeAlertas};
}

// The alerts are exactly as many as `fins`, each ending with its text, in order.
::testing::AssertionResult AlertasTerminamCom(const std::vector<std::string>& alertas,
                                              const std::vector<std::string>& fins);

}  // namespace nvteste
