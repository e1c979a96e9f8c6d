#pragma once
// Base of every event kind: identity, header and namespace, the shared blocks, signing
// through the certificate facade, read-back of the Id and schema validation.
#include <functional>
#include <string>
#include <string_view>

#include "events/ComumReinf.h"
#include "frame/ConfiguracoesReinf.h"
#include "frame/NvDFe.h"
#include "xml/ConversaoReinf.h"
#include "xml/Gerador.h"

namespace nv {

// Common beginning of the target namespaces of the event schemas.
inline constexpr std::string_view BaseNamespaceReinf = "http://www.reinf.esocial.gov.br/schemas/";

class TReinf {
  public:
    virtual ~TReinf() = default;
    std::string Id;     // 36 characters once generated or read
    int Sequencia = 0;  // end of the Id; 0 asks for a random one
};

class TReinfEvento : public TReinf {
  public:
    // The component must be a Reinf component (its configuration a TConfiguracoesReinf).
    explicit TReinfEvento(TNvDFe* componente);
    ~TReinfEvento() override;
    TReinfEvento(const TReinfEvento&) = delete;
    TReinfEvento& operator=(const TReinfEvento&) = delete;

    virtual bool GerarDocumento() = 0;
    virtual TTipoEventoReinf TipoEvento() const = 0;

    std::string TextoXML;       // generated document, the signed one once signed
    std::string TextoAssinado;  // as the facade returned it
    std::string TextoUTF8;      // as handed to the facade, then the signed one
    std::string MensagemValidacao;
    std::string MensagemValidacaoCompleta;
    TVersaoReinf VersaoLayout = TVersaoReinf::v1_03_00;
    TGerador Gerador;

    TNvDFe& Componente() const { return *FComponente; }
    // The facade that signs and validates this event: the component's, or the one a
    // batch's worker thread lent it (UsarAssinador; null gives the component's back).
    TDFeSSL& SSL() const { return FAssinador ? *FAssinador : Componente().SSL(); }
    void UsarAssinador(TDFeSSL* ssl) { FAssinador = ssl; }
    TConfiguracoesReinf& Configuracoes() const { return *FConfiguracoes; }

    std::string CriarId(const std::string& nrInsc, int sequencia, TTipoInscricao tpInsc,
                        const TDataHora& momento);
    void AbrirDocumento(const std::string& schemaNome);
    void FecharDocumento();
    void EscreverIdeEvento(const TIdeEvento& ide, bool grupo = true);
    void EscreverIdeEventoPeriodico(const TIdeEvento2& ide, bool grupo = true,
                                    bool comIndRetif = true);
    void EscreverIdeEventoApuracao(const TIdeEvento3& ide);
    // infoComplContri (the legal nature) goes out only where the kind's layout has it
    // (`comInfoComplContri`) and the nature is given.
    void EscreverIdeContri(const TideContri& ide, bool grupo = true,
                           bool comInfoComplContri = true);
    void AbrirOperacao(TOperacaoTabela op);
    void FecharOperacao(TOperacaoTabela op);
    void EscreverValidade(const TidePeriodo& periodo, const std::string& grupo);
    // The information group of a table event: the operation's group around
    // `identificacao`, then the new validity of an alteration when it is present.
    void EscreverInfoTabela(const std::string& grupo, TOperacaoTabela op,
                            const TComNovaValidade& info,
                            const std::function<void()>& identificacao);
    std::string TextoVersao() const;
    std::string AssinarEvento(const std::string& texto, const std::string& elemento);
    void DefinirXML(const std::string& texto);
    void ValidarEvento(TReinfSchema schema);
    // The schema file of `schema` for the configured layout.
    std::string ArquivoSchema(TReinfSchema schema) const;

    // The batch's step for one event: GerarDocumento, AssinarEvento and (with
    // `validar`) ValidarEvento, with the same results and messages, in one pass: the
    // signed tree is validated before it is written out, and only TextoXML keeps the
    // document (TextoAssinado and TextoUTF8 are left empty, the generator's text is
    // released), so that a batch of thousands of events holds each document once.
    void Processar(bool validar);

    // The clock of the Id's date and time (local time); tests may replace it.
    static std::function<TDataHora()> Relogio;

  protected:
    // The generation skeleton shared by the kinds: layout version, Id, header, root
    // element, `conteudo` (ideEvento, ideContri and the body), closing, TextoXML; an error
    // is raised again with the "ID: " prefix. True when TextoXML is not empty.
    bool GerarDocumentoPadrao(const std::string& schemaNome, const std::string& raiz,
                              const TideContri& ideContri, const std::function<void()>& conteudo);

    // Records the overflow of a repeated group.
    void AlertarOcorrencias(std::size_t quantidade, std::size_t maximo, const std::string& tag,
                            const std::string& descricao);
    // The same for a group the layout requires `minimo` times at least: fewer also alert.
    void AlertarOcorrencias(std::size_t quantidade, std::size_t minimo, std::size_t maximo,
                            const std::string& tag, const std::string& descricao);

    // The infoProcRet groups of the kinds that withhold income tax only, at most 50.
    void EscreverInfoProcRetIR(const TinfoProcRetIRCollection& processos);

    // Shortcuts for text fields with an empty ID and description.
    void Texto(const std::string& tag, int16_t min, int16_t max, int16_t ocorrencia,
               const std::string& valor);
    // An amount with a decimal comma and two places, up to 14 characters.
    void Dec2(const std::string& tag, int16_t ocorrencia, double valor);

  private:
    // The checks AssinarEvento makes of the facade's back ends.
    static void VerificarBibliotecas(TDFeSSL& ssl);
    [[noreturn]] void FalhaValidacao(const std::string& arquivo, const std::string& erro);

    TNvDFe* FComponente;
    TDFeSSL* FAssinador = nullptr;
    TConfiguracoesReinf* FConfiguracoes;
};

}  // namespace nv
