/*
 * Sets up a Reinf component for a test, fills it with sample events and hands the resulting XML to
 * outside programs. A test keeps a PastaTemp, passes its path to Configurar, appends events with
 * R1000, R2010 or R4099 and has the component process them; Documento and IdEvento give plain text
 * where no real event is needed, and EventosDoLote takes a lot apart again. The judges write the
 * XML to a temporary file and run a command through Executar. For the exchange, TTransmissorFalso
 * answers inside the test process through OnTransmit, while TSandbox starts a separate server
 * process.
 */
#pragma once
// What the lot, service-table, call and end-to-end tests share: a Reinf component set up
// with the test certificate and the official schemas, events filled the way the program
// fills them, a stand-in for the HTTP exchange, and the outside judges (xmllint with the
// official XSDs, xmlsec1 with the test chain).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "transmission/NvReinf.h"

namespace lote {

inline std::string Pki(const std::string& arquivo) {
    return std::string(NV_PKI_DIR) + "/" + arquivo;
}
inline std::string Xsd(const std::string& arquivo) {
    return std::string(NV_SCHEMAS_DIR) + "/" + arquivo;
}

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps line ends as
// they are on disk.
inline std::string Ler(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void Escrever(const std::filesystem::path& caminho, const std::string& texto) {
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f << texto;
}

class PastaTemp {
  public:
    PastaTemp() {
        // mkdtemp replaces the six X in the string itself, so it needs a writable buffer, and the
        // name is taken from it after the call.
        std::string modelo = (std::filesystem::temp_directory_path() / "nv-lote-XXXXXX").string();
        if (!::mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp falhou");
        caminho_ = modelo;
    }
    // The error_code form keeps remove_all from throwing, since an exception leaving a destructor
    // would end the program. Copying is disabled below because the first copy destroyed would
    // delete the folder of the other.
    ~PastaTemp() {
        std::error_code ec;
        std::filesystem::remove_all(caminho_, ec);
    }
    PastaTemp(const PastaTemp&) = delete;
    PastaTemp& operator=(const PastaTemp&) = delete;
    const std::filesystem::path& Caminho() const { return caminho_; }
    std::string Texto() const { return caminho_.string() + "/"; }
    std::string Arquivo(const std::string& nome) const { return (caminho_ / nome).string(); }
    // Names of the files in the folder, sorted.
    std::vector<std::string> Arquivos() const {
        std::vector<std::string> r;
        for (const auto& e : std::filesystem::directory_iterator(caminho_))
            r.push_back(e.path().filename().string());
        std::sort(r.begin(), r.end());
        return r;
    }

  private:
    std::filesystem::path caminho_;
};

struct TSaida {
    int rc = -1;
    std::string texto;
};

// Runs a shell command and gathers its output, errors included, until it ends. rc is the exit code
// of a normal exit and -1 when popen fails or a signal ended the command. A program that is not
// installed makes the shell return 127, so a missing judge counts as a refusal, not as an
// acceptance.
inline TSaida Executar(const std::string& comando) {
    TSaida s;
    FILE* p = ::popen((comando + " 2>&1").c_str(), "r");
    if (!p) return s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) s.texto.append(buf, n);
    const int st = ::pclose(p);
    s.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return s;
}

// xmllint with an official XSD of the schema folder.
inline ::testing::AssertionResult XsdAceita(const std::string& xml, const std::string& xsd) {
    PastaTemp pasta;
    const std::string arquivo = pasta.Arquivo("doc.xml");
    Escrever(arquivo, xml);
    const TSaida s =
        Executar("xmllint --noout --nonet --schema '" + Xsd(xsd) + "' '" + arquivo + "'");
    if (s.rc == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xmllint recusou (" << xsd << "): " << s.texto;
}

// xmlsec1 verifies the enveloped signature of the element `raiz`, trusting the test chain.
inline ::testing::AssertionResult AssinaturaValida(const std::string& xml,
                                                   const std::string& raiz) {
    PastaTemp pasta;
    const std::string arquivo = pasta.Arquivo("doc.xml");
    Escrever(arquivo, xml);
    // The id attribute has no declared type in the text, so --id-attr tells xmlsec1 that on `raiz`
    // it is an identifier; without it the signature's reference to that element cannot be
    // resolved. The root certificate is the trust anchor and the intermediate one completes the
    // chain.
    const TSaida s =
        Executar("xmlsec1 --verify --id-attr:id " + raiz + " --trusted-pem '" + Pki("ca-raiz.pem") +
                 "' --untrusted-pem '" + Pki("ca-intermediaria.pem") + "' '" + arquivo + "'");
    if (s.rc == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xmlsec1 recusou: " << s.texto;
}

inline std::size_t Contar(const std::string& texto, const std::string& alvo) {
    std::size_t n = 0;
    // The search resumes one character on, so overlapping matches count too: "aa" is found twice
    // in "aaa".
    for (std::size_t p = texto.find(alvo); p != std::string::npos; p = texto.find(alvo, p + 1)) ++n;
    return n;
}

// Configured as the program configures it: OpenSSL and libxml2, the test e-CNPJ, the
// official schemas, the restricted production, files into `pasta`.
inline void Configurar(nv::TNvReinf& reinf, const std::string& pasta,
                       nv::TVersaoReinf versao = nv::TVersaoReinf::v2_01_02) {
    auto& cfg = reinf.Configuracoes();
    cfg.Geral().SetSSLLib(nv::TSSLLib::libOpenSSL);
    cfg.Geral().VersaoDF = versao;
    cfg.Geral().IdContribuinte = "11222333000181";
    cfg.Certificados().SetArquivoPFX(Pki("ecnpj.pfx"));
    cfg.Certificados().SetSenha("1234");
    cfg.Arquivos().SetPathSchemas(NV_SCHEMAS_DIR);
    // `pasta` must end in a slash, as PastaTemp::Texto gives it, since the table name below is
    // appended to it as plain text.
    cfg.Arquivos().SetPathSalvar(pasta);
    // No table file beside the test program is looked at.
    cfg.Arquivos().SetIniServicos(pasta + "sem-tabela.ini");
    cfg.WebServices().Ambiente = nv::TnvTipoAmbiente::taHomologacao;
}

// ---------------------------------------------------------------------------------
// Events filled as the gathering fills them (contributor 11222333000181).

inline void R1000(nv::TNvReinf& reinf, int sequencia, const std::string& iniValid = "2024-01") {
    using namespace nv;
    // New appends the event to the component's list and the reference points to it, so filling it
    // here is enough; the XML text appears when the component processes its events.
    TevtInfoContri& ev = reinf.Eventos().ReinfEventos().R1000().New().Evento();
    ev.Sequencia = sequencia;
    ev.Operacao = TOperacaoTabela::otInclusao;
    ev.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    ev.ideEvento.verProc = "1.0";
    ev.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    ev.ideContri.nrInsc = "11222333000181";
    ev.infoContri.idePeriodo.iniValid = iniValid;
    auto& cad = ev.infoContri.infoCadastro;
    cad.classTrib = TClassificacaoTributaria::ct99;
    cad.contato.nmCtt = "Maria da Conceição Araújo";
    cad.contato.cpfCtt = "52998224725";
}

inline void R2010(nv::TNvReinf& reinf, int sequencia, const std::string& cnpjPrestador,
                  double base = 1000, double retencao = 110) {
    using namespace nv;
    TevtServTom& e = reinf.Eventos().ReinfEventos().R2010().New().Evento();
    e.Sequencia = sequencia;
    e.ideEvento.indRetif = TIndicadorRetificacao::irOriginal;
    e.ideEvento.perApur = "2024-05";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "1.0";
    e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    e.ideContri.nrInsc = "11222333000181";
    auto& estab = e.infoServTom.ideEstabObra;
    estab.tpInscEstab = TTipoInscricao::tiCNPJ;
    estab.nrInscEstab = "11222333000181";
    estab.indObra = TIndicadorObra::ioNaoEObra;
    auto& prest = estab.idePrestServ;
    prest.cnpjPrestador = cnpjPrestador;
    // With one invoice and one service, the same base and retention serve as totals, invoice value
    // and service value, so the figures agree: 1000 and 110 by default. The totals are set here,
    // not summed, so a second invoice would mean setting them anew.
    prest.vlrTotalBruto = base;
    prest.vlrTotalBaseRet = base;
    prest.vlrTotalRetPrinc = retencao;
    prest.indCPRB = TIndicadorCPRB::icNaoContribuinte;
    auto& nf = prest.nfs.New();
    nf.serie = "1";
    nf.numDocto = "4521";
    nf.dtEmissaoNF = TDataHora::Data(2024, 5, 10);
    nf.vlrBruto = base;
    auto& tp = nf.infoTpServ.New();
    tp.tpServico = "100000003";
    tp.vlrBaseRet = base;
    tp.vlrRetencao = retencao;
}

inline void R4099(nv::TNvReinf& reinf, int sequencia, const std::string& perApur = "2024-03") {
    using namespace nv;
    TevtFech& ev = reinf.Eventos().ReinfEventos().R4099().New().Evento();
    ev.Sequencia = sequencia;
    ev.ideEvento.perApur = perApur;
    ev.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    ev.ideEvento.verProc = "1.0";
    ev.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    ev.ideContri.nrInsc = "11222333000181";
}

// A standard event Id: "ID1", the contributor padded to 14 digits, a time stamp and
// the sequence.
inline std::string IdEvento(int sequencia) {
    // The last five digits are what varies: 7 ends in 00007, 120 in 00120, and 100007 wraps round
    // to 00007 again. Documents that must have distinct Ids need distinct sequences below 100000.
    char b[64];
    std::snprintf(b, sizeof b, "ID1112223330000002024010112000%05d", sequencia % 100000);
    return b;
}

// The text of a document of the element `elemento`, unsigned (the lot never looks inside).
inline std::string Documento(const std::string& elemento, const std::string& id,
                             bool declaracao = true) {
    return std::string(declaracao ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" : "") +
           "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/x/v2_01_02\"><" + elemento +
           " id=\"" + id + "\"><ideEvento/></" + elemento + "></Reinf>";
}

// The documents of a lot, each with the id attribute of its evento element (Id in 2.x,
// id in 1.x), in order.
inline std::vector<std::pair<std::string, std::string>> EventosDoLote(const std::string& lote) {
    // Searched by hand: std::regex recurses once per character of a signed document, which
    // overflows the stack of a sanitizer build.
    std::vector<std::pair<std::string, std::string>> r;
    std::size_t pos = 0;
    // The blank at the end of the pattern keeps the enclosing eventos element from matching.
    while ((pos = lote.find("<evento ", pos)) != std::string::npos) {
        const std::size_t atributo = pos + 8;
        if (lote.compare(atributo, 4, "Id=\"") != 0 && lote.compare(atributo, 4, "id=\"") != 0) {
            pos = atributo;
            continue;
        }
        const std::size_t fimId = lote.find('"', atributo + 4);
        // An entry counts when its Id is followed by the end of the tag and a blank; otherwise it
        // is left out, which the size checks of the tests notice. A second blank would stay at the
        // start of the document text.
        if (fimId == std::string::npos || lote.compare(fimId, 3, "\"> ") != 0) {
            pos = atributo;
            continue;
        }
        const std::size_t fim = lote.find("</evento>", fimId + 3);
        if (fim == std::string::npos) break;
        // With the tag at position 0, atributo is 8; an Id of ID1 fills 12 to 14 and its closing
        // quote is at 15, so the length is 15 - 8 - 4 = 3. The document starts at 15 + 3 = 18,
        // past the quote, the bracket and the blank.
        r.emplace_back(lote.substr(atributo + 4, fimId - atributo - 4),
                       lote.substr(fimId + 3, fim - fimId - 3));
        pos = fim + 9;
    }
    return r;
}

// ---------------------------------------------------------------------------------
// A stand-in for the tax authority: OnTransmit records each request and answers from a
// list (the last answer repeats).

struct TPedido {
    std::string Dados, URL, SoapAction, MimeType;
};

struct TResposta {
    std::string Corpo;
    int Http = 200;
    int Interno = 0;
};

class TTransmissorFalso {
  public:
    explicit TTransmissorFalso(nv::TNvReinf& reinf, std::vector<TResposta> respostas = {})
        : reinf_(reinf), respostas_(std::move(respostas)) {
        // The handler captures this and is stored in the component, so this object must neither
        // move nor outlive the component: the destructor takes the handler out again through
        // reinf_.
        reinf.OnTransmit = [this](const std::string& dados, const std::string& url,
                                  const std::string& soapAction, const std::string& mimeType,
                                  std::string& resposta, int& http, int& interno) {
            pedidos.push_back({dados, url, soapAction, mimeType});
            if (aoTransmitir) aoTransmitir(pedidos.back());
            // Chosen by the number of requests recorded, the present one included, so the index
            // starts at 0. With two answers the first request gets index 0, the second 1 and the
            // third min(3, 2) - 1 = 1 again. Without answers the reply is an empty body with Http
            // 200 and Interno 0.
            const TResposta r = respostas_.empty()
                                    ? TResposta{}
                                    : respostas_[std::min(pedidos.size(), respostas_.size()) - 1];
            resposta = r.Corpo;
            http = r.Http;
            interno = r.Interno;
        };
    }
    ~TTransmissorFalso() { reinf_.OnTransmit = nullptr; }
    TTransmissorFalso(const TTransmissorFalso&) = delete;
    TTransmissorFalso& operator=(const TTransmissorFalso&) = delete;

    // New answers; the requests recorded so far are forgotten.
    void Definir(std::vector<TResposta> respostas) {
        respostas_ = std::move(respostas);
        // The number of recorded requests picks the answer, so clearing them makes the next
        // request get the first of the new answers.
        pedidos.clear();
    }

    std::vector<TPedido> pedidos;
    std::function<void(const TPedido&)> aoTransmitir;

  private:
    nv::TNvReinf& reinf_;
    std::vector<TResposta> respostas_;
};

// ---------------------------------------------------------------------------------

inline std::string ProgramaSandbox() {
    return std::string(NV_BINARY_DIR) + "/src/sandbox/reinf-sandbox";
}

// The sandbox as its own process on 127.0.0.1 and a free port, with a database of its
// own; stopped with SIGTERM. `programa` is the command that serves it (the sandbox
// program, or `reinf` followed by "sandbox").
class TSandbox {
  public:
    explicit TSandbox(std::vector<std::string> extras = {},
                      std::vector<std::string> programa = {ProgramaSandbox()}) {
        if (!std::filesystem::exists(programa.at(0)))
            throw std::runtime_error("programa não encontrado (construa o alvo): " +
                                     programa.at(0));
        std::vector<std::string> args = programa;
        // Port 0 lets the system choose a free port; the number is read back from the program's
        // output below.
        std::vector<std::string> opcoes = {"--porta",       "0",
                                           "--certificado", Pki("servidor.pem"),
                                           "--chave",       Pki("servidor-chave.pem"),
                                           "--ca",          Pki("cadeia-ca.pem"),
                                           "--schemas",     NV_SCHEMAS_DIR,
                                           "--dados",       pasta_.Arquivo("sandbox.sqlite")};
        args.insert(args.end(), opcoes.begin(), opcoes.end());
        args.insert(args.end(), extras.begin(), extras.end());
        int canal[2];
        if (::pipe(canal) != 0) throw std::runtime_error("pipe falhou");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(canal[1], 1);
            const int nulo = ::open("/dev/null", O_WRONLY);
            ::dup2(nulo, 2);
            ::close(canal[0]);
            // execv wants an array of pointers closed by a null one. The pointers lead into the
            // strings of args, which stay alive in the child. If execv returns it has failed, and
            // _exit then leaves without running the exit handlers inherited from the test process.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(canal[1]);
        // Stays open for the whole life of the object: once it is closed, later output of the
        // server would meet a broken pipe.
        saida_ = canal[0];
        // "Sandbox EFD-Reinf ouvindo em https://127.0.0.1:N"
        std::string lido;
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const std::string marca = "https://127.0.0.1:";
        // The port may arrive split over two reads, so the loop waits for a line end after the
        // address and not merely for the address. Until the address is there, the search starts at
        // the end of the text and finds nothing.
        while (lido.find('\n',
                         lido.find(marca) == std::string::npos ? lido.size() : lido.find(marca)) ==
               std::string::npos) {
            if (std::chrono::steady_clock::now() > limite)
                throw std::runtime_error("o sandbox não anunciou a porta: " + lido);
            pollfd p{saida_, POLLIN, 0};
            // poll gives up after 200 ms, which lets the loop look at the 30-second limit again
            // even when the program prints nothing.
            if (::poll(&p, 1, 200) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(saida_, buf, sizeof buf);
            if (n <= 0) throw std::runtime_error("o sandbox terminou ao iniciar: " + lido);
            lido.append(buf, static_cast<std::size_t>(n));
        }
        porta_ = std::stoi(lido.substr(lido.find(marca) + marca.size()));
    }
    ~TSandbox() {
        // waitpid blocks until the process has ended, so the database file is no longer in use
        // when pasta_, a member and therefore destroyed later, removes its folder.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int st = 0;
            ::waitpid(pid_, &st, 0);
        }
        if (saida_ >= 0) ::close(saida_);
    }
    TSandbox(const TSandbox&) = delete;
    TSandbox& operator=(const TSandbox&) = delete;

    int Porta() const { return porta_; }
    std::string Base() const { return "https://localhost:" + std::to_string(porta_); }

  private:
    PastaTemp pasta_;
    pid_t pid_ = -1;
    int saida_ = -1;
    int porta_ = 0;
};

// A port on which nothing listens.
inline int PortaFechada() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address asks for port 0, so bind picks a free port and getsockname reads it back;
    // the socket is closed without having listened. Nothing reserves the port afterwards, so use
    // it soon.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    const int porta = ntohs(a.sin_port);
    ::close(s);
    return porta;
}

}  // namespace lote
