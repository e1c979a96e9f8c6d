#pragma once
// The program's settings file: every key of its five sections with their defaults, read
// from and written to the INI file, and applied to the Reinf component. The
// configuration panel binds to this model; a request applies what the file holds.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/Configuracoes.h"
#include "frame/NvDFe.h"
#include "transmission/AcompanhamentoLote.h"
#include "transmission/NvReinf.h"

namespace nv {

class TConfiguracoesPrograma {
  public:
    struct TCertificado {
        int SSLLib = 0;       // TSSLLib
        int CryptLib = 0;     // TSSLCryptLib
        int HttpLib = 0;      // TSSLHttpLib
        int XmlSignLib = 0;   // TSSLXmlSignLib
        std::string Caminho;  // PFX file
        std::string Senha;    // PFX password or token PIN; kept protected in the file
        std::string NumSerie;
    };
    struct TGeral {
        bool AtualizarXML = true;  // kept, not applied
        bool ExibirErroSchema = true;
        std::string FormatoAlerta{CFormatoAlertaPadrao};
        int FormaEmissao = 0;  // TnvTipoEmissao
        int VersaoDF = 0;      // TVersaoReinf
        bool Salvar = true;
        bool RetirarAcentos = true;
        // Defaults: program folder + "Logs" and + "Schemas/Reinf"; for an installed
        // program, the user's settings folder + "/Logs" and the installed schemas.
        std::string PathSalvar;
        std::string PathSchemas;
        // Threads of a batch of events: 0 one per core for a large batch (see
        // TGeralConfReinf::Trabalhadores), 1 one thread, n that many.
        int Trabalhadores = 0;
    };
    struct TWebService {
        std::string UF = "SP";
        int Ambiente = 0;  // 0 production, any other value the restricted environment
        bool Visualizar = false;
        bool SalvarSOAP = false;
        bool AjustarAut = false;
        // Texts as typed: whole seconds below 1000, milliseconds from 1000 on.
        std::string Aguardar = "0";
        std::string Tentativas = "5";
        std::string Intervalo = "0";
        int TimeOut = 5000;  // ms, 1000 to 999999
        int SSLType = 0;     // TSSLType
        // Not on the panel: a service table that replaces the built-in addresses, and
        // CA certificates (PEM) trusted for the server besides the system's. Both serve
        // a test or private stand-in of the services; empty is the real service.
        std::string ArquivoServicos;
        std::string CAServidor;
        // Not on the panel: seconds between consultations of a lot still in processing
        // (never below the service's minimum) and how many consultations before the lot
        // is left pending for later.
        int IntervaloConsulta = kIntervaloPadraoConsultaLote;
        int TentativasConsulta = kTentativasPadraoConsultaLote;
        TOpcoesConsultaLote OpcoesConsulta() const { return {IntervaloConsulta, TentativasConsulta}; }
    };
    struct TProxy {
        std::string Host;
        std::string Porta;
        std::string User;
        std::string Pass;  // kept protected in the file
    };
    struct TArquivos {
        bool Salvar = false;
        bool PastaMensal = false;
        bool AddLiteral = false;
        bool SalvarPathEvento = false;  // kept, not applied
        bool SepararPorCNPJ = false;
        std::string PathReinf;   // kept, not applied
        std::string PathEvento;  // kept, not applied
    };

    // The software house that the R-1000 names (tab "Software House"): the program's
    // maker unless the file names another (a reseller, a company's own IT). The tab
    // starts with these values; what the user types there is not kept.
    struct TSoftwareHouse {
        std::string RazaoSocial = "NORVALE SOFTWARE LTDA";
        std::string CNPJ = "11222333000181";
        std::string Email = "reinf@norvale.com.br";
        std::string Fone = "1133334444";
        std::string Contato = "SUPORTE NORVALE";
    };

    // Defaults; the two folder defaults hang from `pastaPrograma` (the executable's
    // folder when empty) or, when that is the bin folder of an installation, from the
    // installation and the user's settings folder.
    explicit TConfiguracoesPrograma(std::string pastaPrograma = "");
    ~TConfiguracoesPrograma();
    TConfiguracoesPrograma(const TConfiguracoesPrograma&) = default;
    TConfiguracoesPrograma& operator=(const TConfiguracoesPrograma&) = default;

    TCertificado Certificado;
    TGeral Geral;
    TWebService WebService;
    TProxy Proxy;
    TArquivos Arquivos;
    TSoftwareHouse SoftwareHouse;

    // Key file of the secrets' protection; empty: the user's (see TProtecaoSegredo).
    std::string ArquivoChave;
    // Warnings of the last Ler (a secret that did not open), also handed to OnAviso.
    std::vector<std::string> Avisos;
    std::function<void(const std::string&)> OnAviso;

    const std::string& PastaPrograma() const { return FPastaPrograma; }

    // Back to the defaults, then the file's values; a missing file or key keeps the
    // default, an integer key that is not a number too. True when a file was read.
    bool Ler(const std::string& caminho);
    // Every key of every section but [SoftwareHouse] into the file, the secrets
    // protected; keys and sections of the file that this model does not know (and
    // [SoftwareHouse]) stay where they are. Written
    // atomically; the folder is created when missing. Raises ENvException (ESegredo
    // when the protection key cannot be had) and then leaves the file as it was.
    void Gravar(const std::string& caminho) const;

    // Hands the settings to the component, in the order that the library presets
    // require: certificate, libraries, versions and general options, SSL, environment,
    // retries, time-out and proxy, service table and server CAs, folders; finally the
    // saving folder becomes the Reinf files folder. Values shown by the panel are updated here as the panel would show
    // them (libraries as the component took them, an unknown UF as none, empty retry
    // texts as the component's values, the time-out within its range). A retry text
    // that is not a whole number raises EConvertError and the later steps are not done;
    // a library the component refuses raises its error after the libraries were put
    // back on the component's values; a named service table or CA file that is missing
    // (or an empty table) raises ENvException.
    void Aplicar(TNvReinf& componente, const std::string& cnpjContribuinte);

    // The settings file: the executable's path with the extension ".ini" when its
    // folder is writable, else (and always for an installed program) the user's
    // settings folder + "/" + name + ".ini".
    static std::string CaminhoPadrao();
    static std::string CaminhoPadraoPara(const std::string& executavel);

    // The states of the UF list, in the panel's order.
    static const std::vector<std::string>& ItensUF();
    // Index in ItensUF (case aside), or -1.
    static int IndiceUF(std::string_view uf);
    // Whether the SSL type means anything for the HTTP library.
    static bool SSLTypeHabilitado(TSSLHttpLib httpLib);

  private:
    std::string FPastaPrograma;
};

}  // namespace nv
