/*
 * Builds signed events from templates, wraps them in lots and SOAP envelopes, runs a sandbox
 * server for a test and sends it requests through curl, then takes the answers apart. The outside
 * tools (openssl, xmlsec1, xmllint, curl) go through one shell helper that returns the exit code
 * and the text. Building a document throws when its tool fails, while the schema and signature
 * checks turn the failure into a gtest result. Documents reach the tools as files in temporary
 * folders, which are removed when the object that owns them is destroyed.
 */
#include "support_sandbox.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace teste {

std::string Pki(const std::string& arquivo) {
    return std::string(NV_PKI_DIR) + "/" + arquivo;
}
std::string Schemas() {
    return NV_SCHEMAS_DIR;
}

// A file that cannot be opened gives an empty string, not an exception. EventoAssinado detects a
// missing template this way, and Pedir gets an empty body when curl wrote none.
std::string LerArquivo(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void GravarArquivo(const std::string& caminho, const std::string& texto) {
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f << texto;
    // A failed open ends here too, since writing to a stream that did not open leaves it failed.
    if (!f) throw std::runtime_error("não foi possível gravar " + caminho);
}

TSaida Executar(const std::string& comando) {
    TSaida s;
    // The subshell makes 2>&1 cover each command of an && chain, not just the last. A redirection
    // inside the command still wins, which lets Pedir keep curl's errors apart from its output.
    FILE* p = ::popen(("( " + comando + " ) 2>&1").c_str(), "r");
    if (!p) return s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) s.texto.append(buf, n);
    int st = ::pclose(p);
    // A process killed by a signal has no exit code and becomes -1, so callers that test for 0 see
    // it as a failure.
    s.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return s;
}

TPastaTemp::TPastaTemp() {
    std::string modelo = (std::filesystem::temp_directory_path() / "nv-sandbox-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs a writable string,
    // and the path can be kept only after the call.
    if (!::mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp falhou");
    FCaminho = modelo;
}

TPastaTemp::~TPastaTemp() {
    std::error_code ec;
    // The error_code form reports a failed removal instead of throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(FCaminho, ec);
}

// The empty PFX fields make EventoAssinado sign with the PEM key and certificate.
TAssinante AssinanteEcnpj() {
    return {Pki("ecnpj-chave.pem"), Pki("ecnpj.pem"), "", ""};
}

// Makes a new self-signed root and a client certificate issued by it, so the client does not chain
// to the test PKI. This is done once per process, on the first call; the static folder keeps the
// files until the process ends. If openssl fails, the exception leaves the static unset and the
// next call tries again.
const TOutraAc& OutraAc() {
    static TPastaTemp pasta;
    static TOutraAc ac = [] {
        TOutraAc r{pasta.Arquivo("outra-ac.pem"), pasta.Arquivo("outra-cliente.pem"),
                   pasta.Arquivo("outra-cliente-chave.pem")};
        std::string chaveAc = pasta.Arquivo("outra-ac-chave.pem"),
                    pedido = pasta.Arquivo("outra.csr");
        // With the configuration emptied, the machine's own openssl settings add nothing, so the
        // CA constraint has to be given explicitly. The && chain stops at the first failure, so
        // one exit code answers for all the steps.
        TSaida s =
            Executar("OPENSSL_CONF=/dev/null openssl req -x509 -newkey rsa:2048 -nodes -keyout '" +
                     chaveAc + "' -out '" + r.Ca +
                     "' -subj '/C=BR/O=Outra AC/CN=AC Fora da Cadeia' -days 30 -addext "
                     "basicConstraints=critical,CA:TRUE && "
                     "OPENSSL_CONF=/dev/null openssl req -newkey rsa:2048 -nodes -keyout '" +
                     r.Chave + "' -out '" + pedido +
                     "' -subj '/C=BR/O=Outra/CN=EMPRESA DE OUTRA AC:11222333000181' && "
                     "OPENSSL_CONF=/dev/null openssl x509 -req -in '" +
                     pedido + "' -CA '" + r.Ca + "' -CAkey '" + chaveAc +
                     "' -CAcreateserial -days 30 -out '" + r.Certificado + "'");
        if (s.rc != 0) throw std::runtime_error("openssl falhou ao criar a outra AC: " + s.texto);
        return r;
    }();
    return ac;
}

// The time is fixed, so ids differ only by number and sequence. The number is padded with zeros on
// the right, or cut, to 14 digits: sequence 7 with 11222333 gives ID1, 11222333000000,
// 20260101120000 and 00007, 36 characters in all. The sequence wraps at 100000, so 100007 gives
// the same id as 7.
std::string IdEvento(int sequencia, const std::string& nrInsc) {
    std::string nr = nrInsc;
    nr.resize(14, '0');
    char seq[8];
    std::snprintf(seq, sizeof seq, "%05d", sequencia % 100000);
    return "ID1" + nr + "20260101120000" + seq;
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found at every position and
// the loop would not end.
void Trocar(std::string& t, const std::string& de, const std::string& para) {
    for (std::size_t p = t.find(de); p != std::string::npos; p = t.find(de, p + para.size()))
        t.replace(p, de.size(), para);
}

// The model name serves twice: it is the template's file name and the element whose id attribute
// xmlsec1 registers, so both must match.
std::string EventoAssinado(const std::string& modelo, const std::string& id,
                           const std::string& nrInsc, const std::string& perApur,
                           const std::function<void(std::string&)>& ajuste,
                           const TAssinante& assinante) {
    std::string xml =
        LerArquivo(std::string(NV_SOURCE_DIR) + "/tests/sandbox/data/" + modelo + ".xml");
    if (xml.empty()) throw std::runtime_error("modelo ausente: " + modelo);
    Trocar(xml, "@ID@", id);
    Trocar(xml, "@NRINSC@", nrInsc);
    Trocar(xml, "@PERAPUR@", perApur);
    // Runs after the placeholders are filled and before signing, so the signature is computed over
    // the adjusted document.
    if (ajuste) ajuste(xml);
    TPastaTemp pasta;
    GravarArquivo(pasta.Arquivo("modelo.xml"), xml);
    std::string chave =
        assinante.Pfx.empty()
            ? "--privkey-pem '" + assinante.Chave + "," + assinante.Certificado + "'"
            : "--pkcs12 '" + assinante.Pfx + "' --pwd '" + assinante.Senha + "'";
    // Without a DTD, xmlsec1 does not know that id is an identifier; --id-attr lets a signature
    // reference to it be resolved.
    TSaida s = Executar("xmlsec1 --sign " + chave + " --id-attr:id " + modelo + " --output '" +
                        pasta.Arquivo("assinado.xml") + "' '" + pasta.Arquivo("modelo.xml") + "'");
    if (s.rc != 0) throw std::runtime_error("xmlsec1 --sign falhou: " + s.texto);
    return LerArquivo(pasta.Arquivo("assinado.xml"));
}

// Signs all the events in one xmlsec1 run instead of one process each. The signed documents come
// out one after the other and are split again, in the order of the ids.
std::vector<std::string> EventosAssinados(const std::string& modelo,
                                          const std::vector<std::string>& ids,
                                          const std::vector<std::string>& perApurs) {
    const std::string base =
        LerArquivo(std::string(NV_SOURCE_DIR) + "/tests/sandbox/data/" + modelo + ".xml");
    TPastaTemp pasta;
    std::string arquivos;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::string xml = base;
        Trocar(xml, "@ID@", ids[i]);
        Trocar(xml, "@NRINSC@", "11222333");
        // The list of periods may be shorter than the ids: with three ids and one period, the
        // second and third events get 2026-01.
        Trocar(xml, "@PERAPUR@", i < perApurs.size() ? perApurs[i] : "2026-01");
        std::string arq = pasta.Arquivo("e" + std::to_string(i) + ".xml");
        GravarArquivo(arq, xml);
        arquivos += " '" + arq + "'";
    }
    // Standard output goes to a file, so the captured text holds only xmlsec1's messages and they
    // do not mix with the documents.
    TSaida s = Executar("xmlsec1 --sign --privkey-pem '" + Pki("ecnpj-chave.pem") + "," +
                        Pki("ecnpj.pem") + "' --id-attr:id " + modelo + arquivos + " > '" +
                        pasta.Arquivo("saida.xml") + "'");
    if (s.rc != 0) throw std::runtime_error("xmlsec1 --sign falhou: " + s.texto);
    std::string saida = LerArquivo(pasta.Arquivo("saida.xml"));
    std::vector<std::string> r;
    // Each document runs from its XML declaration to the next one; the +5 steps over the
    // declaration just found. The last one takes the rest of the text, and its npos ends the loop.
    for (std::size_t p = saida.find("<?xml"); p != std::string::npos;) {
        std::size_t q = saida.find("<?xml", p + 5);
        r.push_back(saida.substr(p, q == std::string::npos ? std::string::npos : q - p));
        p = q;
    }
    // Callers pair results with ids by position, which works only if the counts agree.
    if (r.size() != ids.size())
        throw std::runtime_error("xmlsec1 devolveu documentos demais ou de menos");
    return r;
}

// An XML declaration is allowed only at the very start of a document, so it must go before an
// event is placed inside a lot. Blanks are trimmed at the ends only; the signed content stays byte
// for byte.
std::string SemDeclaracao(const std::string& xml) {
    std::string r = xml;
    if (r.rfind("<?xml", 0) == 0) r.erase(0, r.find("?>") + 2);
    while (!r.empty() && (r.front() == '\n' || r.front() == '\r' || r.front() == ' '))
        r.erase(0, 1);
    while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ')) r.pop_back();
    return r;
}

// The match is case-sensitive and takes the first id in the text; a document without one gives an
// empty string.
std::string IdDoEvento(const std::string& xml) {
    std::smatch m;
    return std::regex_search(xml, m, std::regex("id=\"([^\"]*)\"")) ? m[1].str() : "";
}

// The Id of each wrapper is read from the event itself, so the two agree. Here the attribute has a
// capital I, which RetornosEventos2 also expects in the answer; the 1.x form uses a lower-case id.
std::string Lote2(const std::vector<std::string>& eventos, const std::string& nrInsc) {
    std::string r =
        "<Reinf "
        "xmlns=\"http://www.reinf.esocial.gov.br/schemas/envioLoteEventosAssincrono/v1_00_00\">"
        "<envioLoteEventos><ideContribuinte><tpInsc>1</tpInsc><nrInsc>" +
        nrInsc + "</nrInsc></ideContribuinte><eventos>";
    for (const auto& e : eventos)
        r += "<evento Id=\"" + IdDoEvento(e) + "\"> " + SemDeclaracao(e) + "</evento>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + r +
           "</eventos></envioLoteEventos></Reinf>";
}

// Has no XML declaration, because EnvelopeRecepcao1 places this lot inside a SOAP body.
std::string Lote1(const std::vector<std::string>& eventos) {
    std::string r =
        "<Reinf "
        "xmlns=\"http://www.reinf.esocial.gov.br/schemas/envioLoteEventos/v1_05_01\"><loteEventos>";
    for (const auto& e : eventos)
        r += "<evento id=\"" + IdDoEvento(e) + "\"> " + SemDeclaracao(e) + "</evento>";
    return r + "</loteEventos></Reinf>";
}

namespace {
// The start tag only: each envelope function must close it, and its operation elements rely on the
// v1 prefix bound here.
const char* const kDeclEnvelope =
    "<soap:Envelope  xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"  "
    "xmlns:v1=\"http://sped.fazenda.gov.br/\">";
}

std::string EnvelopeRecepcao1(const std::string& lote) {
    return std::string(kDeclEnvelope) + "<soap:Body><v1:ReceberLoteEventos><v1:loteEventos>" +
           lote + "</v1:loteEventos></v1:ReceberLoteEventos></soap:Body></soap:Envelope>";
}

std::string EnvelopeConsulta1(const std::string& operacao, const std::string& nrInsc,
                              const std::string& protocolo) {
    // One operation uses long names for the registration fields; any other operation name gets
    // tpInsc and nrInsc.
    std::string campos = operacao == "ConsultaInformacoesConsolidadas"
                             ? "<v1:tipoInscricaoContribuinte>1</"
                               "v1:tipoInscricaoContribuinte><v1:numeroInscricaoContribuinte>" +
                                   nrInsc + "</v1:numeroInscricaoContribuinte>"
                             : "<v1:tpInsc>1</v1:tpInsc><v1:nrInsc>" + nrInsc + "</v1:nrInsc>";
    return std::string(kDeclEnvelope) + "<soap:Body><v1:" + operacao + ">" + campos +
           "<v1:numeroProtocoloFechamento>" + protocolo +
           "</v1:numeroProtocoloFechamento></v1:" + operacao + "></soap:Body></soap:Envelope>";
}

::testing::AssertionResult XsdAceita(const std::string& xml, const std::string& arquivoXsd) {
    // Lives as long as the process, unlike the folder of the document under test, which is made
    // anew for each call.
    static TPastaTemp corrigidos;
    std::string xsd = Schemas() + "/" + arquivoXsd;
    // An empty minLength is not a valid number, and xmllint would refuse the schema itself. The
    // facet is removed in a copy, and the schema in its own folder is left alone.
    if (std::string texto = LerArquivo(xsd);
        texto.find("<xs:minLength value=\"\"/>") != std::string::npos) {
        Trocar(texto, "<xs:minLength value=\"\"/>", "");
        xsd = corrigidos.Arquivo(arquivoXsd);
        GravarArquivo(xsd, texto);
        // A relative import is resolved from the folder of the corrected copy, so the signature
        // schema has to be there too.
        GravarArquivo(corrigidos.Arquivo("xmldsig-core-schema.xsd"),
                      LerArquivo(Schemas() + "/xmldsig-core-schema.xsd"));
    }
    TPastaTemp pasta;
    GravarArquivo(pasta.Arquivo("doc.xml"), xml);
    TSaida s = Executar("xmllint --noout --nonet --schema '" + xsd + "' '" +
                        pasta.Arquivo("doc.xml") + "'");
    if (s.rc == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << arquivoXsd << " recusou o documento: " << s.texto << "\n"
           << xml;
}

std::string RaizDoRetorno(const std::string& doc) {
    // The blank after the name keeps evtRet from matching evtRetCons, and evtTotal from matching
    // evtTotalContrib. It also means the element needs an attribute to be found.
    for (const char* raiz : {"evtRetCons", "evtTotalContrib", "evtRet", "evtTotal"})
        if (doc.find("<" + std::string(raiz) + " ") != std::string::npos) return raiz;
    return "";
}

std::string XsdDoRetorno(const std::string& doc) {
    const std::string raiz = RaizDoRetorno(doc);
    return raiz.empty() ? std::string("(desconhecido)") : raiz + "-v2_01_02.xsd";
}

::testing::AssertionResult AssinaturaValida(const std::string& xml, const std::string& raiz,
                                            const std::string& xpath) {
    TPastaTemp pasta;
    GravarArquivo(pasta.Arquivo("doc.xml"), xml);
    // The expression selects which signature to check in a document that has several. It stands
    // between double quotes in the shell, so it may contain single quotes but not double ones.
    std::string no = xpath.empty() ? "" : " --node-xpath \"" + xpath + "\"";
    // Only the root is trusted; the intermediate certificate just helps to build the chain up to
    // it.
    TSaida s = Executar("xmlsec1 --verify --id-attr:id " + raiz + no + " --trusted-pem '" +
                        Pki("ca-raiz.pem") + "' --untrusted-pem '" + Pki("ca-intermediaria.pem") +
                        "' '" + pasta.Arquivo("doc.xml") + "'");
    if (s.rc == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xmlsec1 recusou a assinatura: " << s.texto;
}

// Finds only an element without attributes, prefix or children. An absent element and an empty one
// both give an empty string.
std::string Campo(const std::string& xml, const std::string& nome) {
    std::smatch m;
    return std::regex_search(xml, m, std::regex("<" + nome + ">([^<]*)</" + nome + ">"))
               ? m[1].str()
               : "";
}

// Keeps document order; unlike Campo, an empty element still gives an entry, so the size tells how
// many there are.
std::vector<std::string> Campos(const std::string& xml, const std::string& nome) {
    std::vector<std::string> r;
    std::regex re("<" + nome + ">([^<]*)</" + nome + ">");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator();
         ++it)
        r.push_back((*it)[1].str());
    return r;
}

namespace {

// Each element of `xml` whose start tag begins with `inicio` (a name followed by a blank,
// or a name and the start of its first attribute): its start tag and what follows it up
// to the next `fim`. Searched by hand: std::regex recurses once per character it matches,
// which overflows a sanitizer build's stack on a signed document.
std::vector<std::pair<std::string, std::string>> Trechos(const std::string& xml,
                                                         const std::string& inicio,
                                                         const std::string& fim) {
    std::vector<std::pair<std::string, std::string>> r;
    std::size_t pos = 0;
    while ((pos = xml.find(inicio, pos)) != std::string::npos) {
        const std::size_t fimTag = xml.find('>', pos);
        if (fimTag == std::string::npos) break;
        const std::size_t f = xml.find(fim, fimTag + 1);
        // A missing end marker stops the search but keeps the pieces already found.
        if (f == std::string::npos) break;
        r.emplace_back(xml.substr(pos, fimTag + 1 - pos), xml.substr(fimTag + 1, f - fimTag - 1));
        pos = f + fim.size();
    }
    return r;
}

// The first quoted value of a start tag.
std::string PrimeiroAtributo(const std::string& abertura) {
    // In <evento Id="ID1"> the quotes are at 11 and 15, so three characters from 12 are taken:
    // ID1.
    const std::size_t a = abertura.find('"');
    const std::size_t b = a == std::string::npos ? a : abertura.find('"', a + 1);
    return b == std::string::npos ? "" : abertura.substr(a + 1, b - a - 1);
}

}  // namespace

// Pairs each event's Id with what is inside its retornoEvento. Trechos drops the end marker, so
// only the opening tag is left to cut. An event whose content does not begin exactly with that
// tag, even by a blank, is skipped.
std::vector<std::pair<std::string, std::string>> RetornosEventos2(const std::string& xml) {
    const std::string kRetorno = "<retornoEvento>";
    std::vector<std::pair<std::string, std::string>> r;
    for (const auto& [abertura, conteudo] :
         Trechos(xml, "<evento Id=\"", "</retornoEvento></evento>"))
        if (conteudo.rfind(kRetorno, 0) == 0)
            r.emplace_back(PrimeiroAtributo(abertura), conteudo.substr(kRetorno.size()));
    return r;
}

std::vector<std::pair<std::string, std::string>> RetornosEventos1(const std::string& xml) {
    std::vector<std::pair<std::string, std::string>> r;
    for (const auto& [abertura, conteudo] : Trechos(xml, "<evento id=\"", "</evento>"))
        r.emplace_back(PrimeiroAtributo(abertura), conteudo);
    return r;
}

// Unlike Campo, accepts attributes and child elements. It ends at the first closing tag of that
// name, so an element nested in another of the same name would cut the content short.
std::string Conteudo(const std::string& xml, const std::string& nome) {
    std::size_t pos = 0;
    while ((pos = xml.find("<" + nome, pos)) != std::string::npos) {
        pos += 1 + nome.size();
        if (pos >= xml.size()) break;
        // The name must end here: a search for evtRet passes over evtRetCons. A self-closed
        // element is passed over as well.
        if (xml[pos] != '>' && !std::isspace(static_cast<unsigned char>(xml[pos]))) continue;
        const std::size_t inicio = xml.find('>', pos);
        const std::size_t fim =
            inicio == std::string::npos ? inicio : xml.find("</" + nome + ">", inicio + 1);
        if (fim == std::string::npos) break;
        return xml.substr(inicio + 1, fim - inicio - 1);
    }
    return "";
}

nv::sandbox::TConfiguracao ConfiguracaoTeste(const std::string& dados) {
    nv::sandbox::TConfiguracao c;
    // Port 0 lets the system pick a free one, so tests can run side by side; TSandbox takes the
    // real port from Iniciar.
    c.Porta = 0;
    c.Certificado = Pki("servidor.pem");
    c.Chave = Pki("servidor-chave.pem");
    c.CAs = {Pki("cadeia-ca.pem")};
    c.Schemas = Schemas();
    c.Dados = dados;
    return c;
}

// Without a given path the database lives in the sandbox's own temporary folder and goes with it.
// A path from the caller outlives the object, so another sandbox can open the same data. The
// initialiser uses FPasta, which must therefore be declared before FDados.
TSandbox::TSandbox(const std::function<void(nv::sandbox::TConfiguracao&)>& ajuste,
                   std::string dados)
    : FDados(dados.empty() ? FPasta.Arquivo("sandbox.sqlite") : std::move(dados)) {
    nv::sandbox::TConfiguracao c = ConfiguracaoTeste(FDados);
    // Runs on the finished defaults and before the server is built, so it can override any of
    // them.
    if (ajuste) ajuste(c);
    FServidor = std::make_unique<nv::sandbox::TServidorSandbox>(c);
    FPorta = FServidor->Iniciar();
}

// Stops the server before the members, among them the folder with its database, are destroyed.
TSandbox::~TSandbox() {
    Parar();
}

// FServidor is kept after stopping, so a test that calls this directly makes the destructor call
// the server's Parar a second time.
void TSandbox::Parar() {
    if (FServidor) FServidor->Parar();
}

// Runs one curl process per request. The body and the errors go to files, which leaves the status
// code written by -w as the only captured text.
TRespostaHttp TSandbox::Pedir(const std::string& metodo, const std::string& caminho,
                              const std::string& corpo, const std::string& tipo,
                              const std::vector<std::string>& extras, TCliente cliente) {
    TPastaTemp pasta;
    std::string cmd = "curl -sS --max-time 20 -o '" + pasta.Arquivo("saida") +
                      "' -w '%{http_code}' -X " + metodo + " --cacert '" + Pki("cadeia-ca.pem") +
                      "'";
    switch (cliente) {
        case TCliente::Ecnpj:
            cmd += " --cert '" + Pki("ecnpj.pem") + "' --key '" + Pki("ecnpj-chave.pem") + "'";
            break;
        case TCliente::OutraAc:
            cmd += " --cert '" + OutraAc().Certificado + "' --key '" + OutraAc().Chave + "'";
            break;
        case TCliente::Vencido:
            cmd += " --cert-type P12 --cert '" + Pki("vencido.pfx") + ":1234'";
            break;
        case TCliente::SemCertificado:
            break;
    }
    if (!tipo.empty()) cmd += " -H 'Content-Type: " + tipo + "'";
    // Passing the body as a file avoids shell quoting, and --data-binary keeps its line breaks,
    // which a signed document needs.
    if (!corpo.empty()) {
        GravarArquivo(pasta.Arquivo("corpo"), corpo);
        cmd += " --data-binary '@" + pasta.Arquivo("corpo") + "'";
    }
    // These go to the shell as they are, so the caller must quote them, as Soap does.
    for (const auto& e : extras) cmd += " " + e;
    cmd += " 'https://127.0.0.1:" + std::to_string(FPorta) + caminho + "' 2>'" +
           pasta.Arquivo("erro") + "'";
    TSaida s = Executar(cmd);
    TRespostaHttp r;
    r.rc = s.rc;
    // When no answer arrives, curl prints 000 and the status becomes 0; rc and erro then tell why.
    r.status = std::atoi(s.texto.c_str());
    r.corpo = LerArquivo(pasta.Arquivo("saida"));
    r.erro = LerArquivo(pasta.Arquivo("erro"));
    return r;
}

TRespostaHttp TSandbox::EnviarLote2(const std::string& lote) {
    return Pedir("POST", "/recepcao/lotes", lote, "application/xml");
}

TRespostaHttp TSandbox::ConsultarLote2(const std::string& protocolo) {
    return Pedir("GET", "/consulta/lotes/" + protocolo);
}

TRespostaHttp TSandbox::Soap(const std::string& caminho, const std::string& acao,
                             const std::string& envelope) {
    // The double quotes are part of the header's value; the single quotes are for the shell, so
    // the action must not contain one.
    return Pedir("POST", caminho, envelope, "text/xml; charset=utf-8",
                 {"-H 'SOAPAction: \"" + acao + "\"'"});
}

}  // namespace teste
