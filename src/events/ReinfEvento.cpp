/*
 * Carries an event from its data to a signed and validated document. GerarDocumentoPadrao creates
 * the Id, writes header, root and content into Gerador and copies the result to TextoXML. From
 * there either AssinarEvento and ValidarEvento run as separate steps, or Processar does everything
 * in one pass; DefinirXML takes in a text made elsewhere. The facade returned by SSL() is shared
 * state: generation stores the namespace in it, and signing and validation use it afterwards. The
 * remaining methods write blocks common to several kinds.
 */
#include "events/ReinfEvento.h"

#include <atomic>
#include <cctype>
#include <random>

#include "xml/Leitor.h"

namespace nv {

namespace {

// Compares with the ASCII digits directly, so the locale plays no part: "12.345-6" gives "123456".
std::string SoDigitos(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

std::string Minusculas(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // the bytes of accented UTF-8 letters are where char is signed.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// After an erase the following text moves down to p, so the search resumes at p and not after it.
// The target must not be empty: it would be found at p again and again and the loop would not end.
void RemoverTodos(std::string& texto, std::string_view alvo) {
    for (std::size_t p = texto.find(alvo); p != std::string::npos; p = texto.find(alvo, p))
        texto.erase(p, alvo.size());
}

// A random start, then consecutive numbers: events made in the same second by this
// process never share an Id (independent draws did, for a batch of a few hundred: two
// events with one Id and the second refused as a duplicate), and another process still
// starts elsewhere.
int SequenciaAleatoria() {
    static std::atomic<unsigned> proxima{[] {
        std::random_device semente;
        return std::uniform_int_distribution<unsigned>(0, 99998)(semente);
    }()};
    // Relaxed order is enough, as only the counter itself is shared. The remainder lies between 0
    // and 99998, so it fits the five digits of the Id, and numbers repeat after 99999 draws.
    return static_cast<int>(proxima.fetch_add(1, std::memory_order_relaxed) % 99999);
}

// Cuts the folder first, so that a dot in a folder name is not taken for the extension:
// "a.b/evento.xsd" gives "evento". Both kinds of slash count as separators.
std::string NomeSemPastaEExtensao(const std::string& caminho) {
    std::size_t barra = caminho.find_last_of("/\\");
    std::string nome = barra == std::string::npos ? caminho : caminho.substr(barra + 1);
    std::size_t ponto = nome.rfind('.');
    return ponto == std::string::npos ? nome : nome.substr(0, ponto);
}

}  // namespace

// One clock serves all events and no lock guards it, so a replacement must be in place before
// other threads generate events.
std::function<TDataHora()> TReinfEvento::Relogio = [] { return Agora(); };

// The component is kept as a plain pointer, not owned, and must outlive the event. A null
// component and a configuration of another type both leave FConfiguracoes null and end in the
// exception, so Configuracoes() can dereference it without a check.
TReinfEvento::TReinfEvento(TNvDFe* componente)
    : FComponente(componente),
      FConfiguracoes(componente ? dynamic_cast<TConfiguracoesReinf*>(&componente->Configuracoes())
                                : nullptr) {
    if (!FConfiguracoes)
        throw ENvReinfException("Parâmetro ANvReinf precisa ser do tipo TNvReinf.");
    // Dec2 relies on this setting for its decimal comma.
    Gerador.Opcoes.DecimalChar = ',';
    Gerador.Opcoes.RetirarEspacos = true;
}

TReinfEvento::~TReinfEvento() = default;

std::string TReinfEvento::CriarId(const std::string& nrInsc, int sequencia, TTipoInscricao tpInsc,
                                  const TDataHora& momento) {
    // An Id that is already complete is kept, so generating the same event again does not change
    // its identity. To get a new one, clear Id first.
    if (Id.size() == 36) return Id;
    int s = sequencia == 0 ? SequenciaAleatoria() : sequencia;

    TContribuinte tipo = Configuracoes().Geral().TipoContribuinte;
    std::string inscricao = tipo == TContribuinte::tcPessoaJuridica
                                ? SoDigitos(std::string_view(nrInsc).substr(0, 8))
                                : SoDigitos(nrInsc);
    // Pads on the right and cuts what exceeds 14: "12345678" becomes "12345678000000".
    inscricao.resize(14, '0');

    char dataHora[32];
    // The remainders keep each part within its width, which gives 14 digits: 5 March 2024,
    // 07:08:09 becomes 20240305070809.
    std::snprintf(dataHora, sizeof dataHora, "%04d%02d%02d%02d%02d%02d", momento.ano % 10000,
                  momento.mes % 100, momento.dia % 100, momento.hora % 100, momento.minuto % 100,
                  momento.segundo % 100);
    std::string seq = std::to_string(s < 0 ? -s : s);
    // Exactly five digits are kept, the last ones when there are more: 123456 gives 23456 and 42
    // gives 00042. Given sequences that differ only above the fifth digit therefore end alike.
    if (seq.size() > 5)
        seq = seq.substr(seq.size() - 5);
    else
        seq.insert(0, 5 - seq.size(), '0');

    // With a one-character inscription code the length is 2 + 1 + 14 + 14 + 5 = 36, the size
    // tested at the top of this method.
    return "ID" + CodigoReinf(tpInsc) + inscricao + dataHora + seq;
}

std::string TReinfEvento::TextoVersao() const {
    TVersaoReinf v = Configuracoes().Geral().VersaoDF;
    // Layout 1.5.1 events travel in the 2.1.2 namespaces and schemas.
    if (v == TVersaoReinf::v1_05_01) v = TVersaoReinf::v2_01_02;
    return VersaoReinfTexto(v);
}

void TReinfEvento::AbrirDocumento(const std::string& schemaNome) {
    std::string ns = std::string(BaseNamespaceReinf) + schemaNome + "/v" + TextoVersao();
    // The namespace is stored in the facade in use at this moment. UsarAssinador must therefore be
    // called before generation; a facade lent later would not have received it.
    SSL().NameSpaceURI = ns;
    Gerador.GravarGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
    Gerador.GravarGrupo("Reinf xmlns=\"" + ns + "\"");
}

void TReinfEvento::FecharDocumento() {
    Gerador.GravarGrupo("/Reinf");
}

void TReinfEvento::Texto(const std::string& tag, int16_t min, int16_t max, int16_t ocorrencia,
                         const std::string& valor) {
    Gerador.GravarCampo(TTipoCampoXML::tcxTexto, "", tag, min, max, ocorrencia, valor);
}

void TReinfEvento::Dec2(const std::string& tag, int16_t ocorrencia, double valor) {
    Gerador.GravarCampo(TTipoCampoXML::tcxDec2, "", tag, 1, 14, ocorrencia, valor);
}

// With `grupo` false only the fields are written, which lets the two longer forms below put their
// own fields first in the same ideEvento.
void TReinfEvento::EscreverIdeEvento(const TIdeEvento& ide, bool grupo) {
    if (grupo) Gerador.GravarGrupo("ideEvento");
    Texto("tpAmb", 1, 1, 1, CodigoReinf(Configuracoes().WebServices().Ambiente));
    Texto("procEmi", 1, 1, 1, CodigoReinf(ide.procEmi));
    Texto("verProc", 1, 20, 1, ide.verProc);
    if (grupo) Gerador.GravarGrupo("/ideEvento");
}

void TReinfEvento::EscreverIdeEventoPeriodico(const TIdeEvento2& ide, bool grupo,
                                              bool comIndRetif) {
    if (grupo) Gerador.GravarGrupo("ideEvento");
    if (comIndRetif) Texto("indRetif", 1, 1, 1, CodigoReinf(ide.indRetif));
    // The receipt number is written only when the code of indRetif is "2"; for other codes a
    // filled nrRecibo is ignored.
    if (CodigoReinf(ide.indRetif) == "2") Texto("nrRecibo", 1, 40, 0, ide.nrRecibo);
    Texto("perApur", 7, 7, 1, ide.perApur);
    EscreverIdeEvento(ide, false);
    if (grupo) Gerador.GravarGrupo("/ideEvento");
}

void TReinfEvento::EscreverIdeEventoApuracao(const TIdeEvento3& ide) {
    Gerador.GravarGrupo("ideEvento");
    Texto("indRetif", 1, 1, 1, CodigoReinf(ide.indRetif));
    if (CodigoReinf(ide.indRetif) == "2") Texto("nrRecibo", 1, 40, 0, ide.nrRecibo);
    Gerador.GravarCampo(TTipoCampoXML::tcxData, "", "dtApuracao", 10, 10, 1, ide.dtApuracao);
    EscreverIdeEvento(ide, false);
    Gerador.GravarGrupo("/ideEvento");
}

void TReinfEvento::EscreverIdeContri(const TideContri& ide, bool grupo, bool comInfoComplContri) {
    if (grupo) Gerador.GravarGrupo("ideContri");
    Texto("tpInsc", 1, 1, 1, CodigoReinf(ide.tpInsc));
    // The configured kind of taxpayer is tested before tpInsc, so it wins when both would apply.
    // The last branch sends just the first eight characters: 12345678000195 goes out as 12345678.
    TContribuinte tipo = Configuracoes().Geral().TipoContribuinte;
    if (tipo == TContribuinte::tcOrgaoPublico || tipo == TContribuinte::tcPessoaFisica)
        Texto("nrInsc", 14, 14, 1, ide.nrInsc);
    else if (ide.tpInsc == TTipoInscricao::tiCPF)
        Texto("nrInsc", 11, 11, 1, ide.nrInsc);
    else
        Texto("nrInsc", 8, 8, 1, ide.nrInsc.substr(0, 8));
    if (comInfoComplContri && !ide.infoComplContri.natJur.empty()) {
        Gerador.GravarGrupo("infoComplContri");
        Texto("natJur", 1, 4, 0, ide.infoComplContri.natJur);
        Gerador.GravarGrupo("/infoComplContri");
    }
    if (grupo) Gerador.GravarGrupo("/ideContri");
}

namespace {
// Opening and closing both take the name from here, so the tags match as long as they get the same
// operation. Values other than alteration and exclusion count as inclusion.
const char* NomeOperacao(TOperacaoTabela op) {
    switch (op) {
        case TOperacaoTabela::otAlteracao:
            return "alteracao";
        case TOperacaoTabela::otExclusao:
            return "exclusao";
        default:
            return "inclusao";
    }
}
}  // namespace

void TReinfEvento::AbrirOperacao(TOperacaoTabela op) {
    Gerador.GravarGrupo(NomeOperacao(op));
}

void TReinfEvento::FecharOperacao(TOperacaoTabela op) {
    Gerador.GravarGrupo(std::string("/") + NomeOperacao(op));
}

// Both dates take exactly seven characters; the start is required, the end optional.
void TReinfEvento::EscreverValidade(const TidePeriodo& periodo, const std::string& grupo) {
    Gerador.GravarGrupo(grupo);
    Texto("iniValid", 7, 7, 1, periodo.iniValid);
    Texto("fimValid", 7, 7, 0, periodo.fimValid);
    Gerador.GravarGrupo("/" + grupo);
}

void TReinfEvento::EscreverInfoTabela(const std::string& grupo, TOperacaoTabela op,
                                      const TComNovaValidade& info,
                                      const std::function<void()>& identificacao) {
    Gerador.GravarGrupo(grupo);
    AbrirOperacao(op);
    identificacao();
    // The new validity belongs inside the operation's group, after the identification, so it must
    // be written before FecharOperacao. For other operations it is ignored even when present.
    if (op == TOperacaoTabela::otAlteracao)
        if (const TidePeriodo* nova = info.NovaValidadeSePresente())
            EscreverValidade(*nova, "novaValidade");
    FecharOperacao(op);
    Gerador.GravarGrupo("/" + grupo);
}

// Only records an alert; it neither throws nor removes groups already written. The maximum itself
// is accepted: with 50, the alert begins at 51.
void TReinfEvento::AlertarOcorrencias(std::size_t quantidade, std::size_t maximo,
                                      const std::string& tag, const std::string& descricao) {
    if (quantidade > maximo)
        Gerador.RegistrarAlerta("", tag, descricao,
                                "Número de ocorrências maior que o máximo permitido - Máximo " +
                                    std::to_string(maximo));
}

// Throws before anything is signed unless both choices, the cryptography library and the XML
// signature library, are among the accepted ones.
void TReinfEvento::VerificarBibliotecas(TDFeSSL& ssl) {
    if (ssl.SSLCryptLib() != TSSLCryptLib::cryOpenSSL &&
        ssl.SSLCryptLib() != TSSLCryptLib::cryWinCrypt)
        throw ENvReinfException(
            "Necessário DigestMethod Algorithm SHA256. use cryOpenSSL ou cryWinCrypt na "
            "propriedade SSLCryptLib.");
    if (ssl.SSLXmlSignLib() != TSSLXmlSignLib::xsXmlSec &&
        ssl.SSLXmlSignLib() != TSSLXmlSignLib::xsLibXml2)
        throw ENvReinfException(
            "Necessário DigestMethod Algorithm SHA256. use xsXmlSec ou xsLibXml2 na "
            "propriedade SSLXmlSignLib.");
}

namespace {
// The declarations a signed text may start with that the event text never carries.
void RetirarDeclaracoes(std::string& assinado) {
    // Only these two exact spellings are removed. The declaration AbrirDocumento writes, with the
    // encoding but without standalone, stays in the text.
    RemoverTodos(assinado, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>");
    RemoverTodos(assinado, "<?xml version=\"1.0\"?>");
}
}  // namespace

void TReinfEvento::AlertarOcorrencias(std::size_t quantidade, std::size_t minimo,
                                      std::size_t maximo, const std::string& tag,
                                      const std::string& descricao) {
    if (quantidade < minimo)
        Gerador.RegistrarAlerta("", tag, descricao,
                                "Número de ocorrências menor que o mínimo permitido - Mínimo " +
                                    std::to_string(minimo));
    AlertarOcorrencias(quantidade, maximo, tag, descricao);
}

// Each process is written even past the limit; the count is checked once, after the loop.
void TReinfEvento::EscreverInfoProcRetIR(const TinfoProcRetIRCollection& processos) {
    for (std::size_t i = 0; i < processos.Count(); ++i) {
        const TinfoProcRetIRCollectionItem& p = processos[i];
        Gerador.GravarGrupo("infoProcRet");
        Texto("tpProcRet", 1, 1, 1, CodigoReinf(p.tpProcRet));
        Texto("nrProcRet", 1, 21, 1, p.nrProcRet);
        Texto("codSusp", 1, 14, 0, p.codSusp);
        Dec2("vlrBaseSuspIR", 0, p.vlrBaseSuspIR);
        Dec2("vlrNIR", 0, p.vlrNIR);
        Dec2("vlrDepIR", 0, p.vlrDepIR);
        Gerador.GravarGrupo("/infoProcRet");
    }
    AlertarOcorrencias(processos.Count(), 50, "infoProcRet",
                       "Informações de processos relacionados a não retenção ou a depósitos "
                       "judiciais");
}

std::string TReinfEvento::AssinarEvento(const std::string& texto, const std::string& elemento) {
    TextoUTF8 = XmlEhUTF8(texto) ? texto : ConverteXMLtoUTF8(texto);

    TDFeSSL& ssl = SSL();
    VerificarBibliotecas(ssl);
    std::string assinado = ssl.Assinar(TextoUTF8, "Reinf", elemento, "", "", "", "id");
    // TextoAssinado and TextoUTF8 keep the facade's text with its declarations; only the returned
    // copy loses them. ValidarEvento later reads TextoAssinado, so it sees the text as the facade
    // returned it.
    TextoAssinado = assinado;
    TextoUTF8 = assinado;
    RetirarDeclaracoes(assinado);
    return assinado;
}

void TReinfEvento::DefinirXML(const std::string& texto) {
    TextoXML = texto;
    // A text that already holds a signature, in upper or lower case, is stored untouched: it is
    // not signed again or validated here, and Id keeps its earlier value.
    if (Minusculas(texto).find("<signature") != std::string::npos) return;

    bool ok = false;
    TTipoEventoReinf tipo = TipoEventoPorXML(texto, ok);
    TextoXML = AssinarEvento(texto, TipoEventoElemento(tipo));

    TLeitor leitor;
    leitor.Grupo = TextoXML;
    // Takes the Id from the signed text, so the member agrees with the document. This comes before
    // validation, so Id and TextoXML are already set if ValidarEvento throws.
    Id = leitor.LerAtributo("id=");

    ValidarEvento(TipoEventoSchema(tipo));
}

std::string TReinfEvento::ArquivoSchema(TReinfSchema schema) const {
    // No separator is added between folder and file name, so the text from PathSchemas has to end
    // with one.
    return Configuracoes().Arquivos().PathSchemas() + SchemaArquivo(schema) + "-v" + TextoVersao() +
           ".xsd";
}

void TReinfEvento::ValidarEvento(TReinfSchema schema) {
    const std::string arquivo = ArquivoSchema(schema);
    // The signed text is preferred; TextoXML serves only while nothing has been signed through
    // AssinarEvento.
    const std::string& documento = TextoAssinado.empty() ? TextoXML : TextoAssinado;
    std::string erro;
    if (SSL().Validar(documento, arquivo, erro)) return;
    FalhaValidacao(arquivo, erro);
}

void TReinfEvento::Processar(bool validar) {
    GerarDocumento();
    // The generator's copy of the text is not needed any more.
    std::string().swap(Gerador.ArquivoFormatoXML);
    TextoUTF8.clear();
    TextoAssinado.clear();

    const TTipoEventoReinf tipo = TipoEvento();
    const std::string elemento = TipoEventoElemento(tipo);
    std::string convertido;
    if (!XmlEhUTF8(TextoXML)) convertido = ConverteXMLtoUTF8(TextoXML);
    // Refers to the text without copying it, so neither TextoXML nor convertido may change until
    // the facade has returned.
    const std::string& entrada = convertido.empty() ? TextoXML : convertido;

    TDFeSSL& ssl = SSL();
    VerificarBibliotecas(ssl);
    bool valido = true;
    std::string erro;
    std::string assinado;
    std::string arquivo;
    if (validar) {
        arquivo = ArquivoSchema(TipoEventoSchema(tipo));
        assinado = ssl.AssinarEValidar(entrada, "Reinf", elemento, "id", arquivo, valido, erro);
    } else {
        assinado = ssl.Assinar(entrada, "Reinf", elemento, "", "", "", "id");
    }
    RetirarDeclaracoes(assinado);
    // Stored before the check below, so the signed document remains in TextoXML when validation
    // fails.
    TextoXML = std::move(assinado);
    if (!valido) FalhaValidacao(arquivo, erro);
}

// Both messages are filled in either case; ExibirErroSchema only decides which one the exception
// carries, so the details stay readable in MensagemValidacaoCompleta.
void TReinfEvento::FalhaValidacao(const std::string& arquivo, const std::string& erro) {
    MensagemValidacao = "Falha na validação dos dados do evento: " +
                        NomeSemPastaEExtensao(arquivo) + "\r\n";
    MensagemValidacaoCompleta = MensagemValidacao + "\r\n" + erro;
    throw ENvReinfException(Configuracoes().Geral().ExibirErroSchema ? MensagemValidacaoCompleta
                                                                      : MensagemValidacao);
}

bool TReinfEvento::GerarDocumentoPadrao(const std::string& schemaNome, const std::string& raiz,
                                        const TideContri& ideContri,
                                        const std::function<void()>& conteudo) {
    try {
        // Set first because content writers choose their limits by it.
        VersaoLayout = Configuracoes().Geral().VersaoDF;
        Id = CriarId(ideContri.nrInsc, Sequencia, ideContri.tpInsc, Relogio());
        AbrirDocumento(schemaNome);
        Gerador.GravarGrupo(raiz + " id=\"" + Id + "\"");
        conteudo();
        Gerador.GravarGrupo("/" + raiz);
        FecharDocumento();
        // Assigned last, so an error in the content leaves the earlier TextoXML in place.
        TextoXML = Gerador.ArquivoFormatoXML;
    } catch (const std::exception& e) {
        // Errors of any standard type leave here as ENvReinfException. If creating the Id itself
        // fails, the prefix shows the value Id had before.
        throw ENvReinfException("ID: " + Id + "\r\n " + e.what());
    }
    return !TextoXML.empty();
}

}  // namespace nv
