#pragma once
// What the lot, service-table, call and end-to-end tests share: a Reinf component set up
// with the test certificate and the official schemas, events filled the way the program
// fills them, a stand-in for the HTTP exchange, and the outside judges (xmllint with the
// official XSDs, xmlsec1 with the test chain).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
        std::string modelo = (std::filesystem::temp_directory_path() / "nv-lote-XXXXXX").string();
        if (!::mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp falhou");
        caminho_ = modelo;
    }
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
    const TSaida s =
        Executar("xmlsec1 --verify --id-attr:id " + raiz + " --trusted-pem '" + Pki("ca-raiz.pem") +
                 "' --untrusted-pem '" + Pki("ca-intermediaria.pem") + "' '" + arquivo + "'");
    if (s.rc == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xmlsec1 recusou: " << s.texto;
}

inline std::size_t Contar(const std::string& texto, const std::string& alvo) {
    std::size_t n = 0;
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
    cfg.Arquivos().SetPathSalvar(pasta);
    // No table file beside the test program is looked at.
    cfg.Arquivos().SetIniServicos(pasta + "sem-tabela.ini");
    cfg.WebServices().Ambiente = nv::TnvTipoAmbiente::taHomologacao;
}

// ---------------------------------------------------------------------------------
// Events filled as the gathering fills them (contributor 11222333000181).

inline void R1000(nv::TNvReinf& reinf, int sequencia, const std::string& iniValid = "2024-01") {
    using namespace nv;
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
    std::vector<std::pair<std::string, std::string>> r;
    static const std::regex re(R"re(<evento [iI]d="([^"]*)"> (.*?)</evento>)re");
    for (auto it = std::sregex_iterator(lote.begin(), lote.end(), re); it != std::sregex_iterator();
         ++it)
        r.emplace_back((*it)[1].str(), (*it)[2].str());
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
        reinf.OnTransmit = [this](const std::string& dados, const std::string& url,
                                  const std::string& soapAction, const std::string& mimeType,
                                  std::string& resposta, int& http, int& interno) {
            pedidos.push_back({dados, url, soapAction, mimeType});
            if (aoTransmitir) aoTransmitir(pedidos.back());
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
        pedidos.clear();
    }

    std::vector<TPedido> pedidos;
    std::function<void(const TPedido&)> aoTransmitir;

  private:
    nv::TNvReinf& reinf_;
    std::vector<TResposta> respostas_;
};

}  // namespace lote
