#pragma once
// Settings of the document-exchange frame, grouped by purpose. Several of them are
// handed to the certificate/transport facade as soon as they change; the groups keep
// their own copies, so what was configured stays readable even after the facade has
// transformed it (a PFX file turned into PFX bytes, for instance).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/DFeSSL.h"
#include "xml/ConversaoReinf.h"
#include "xml/Valor.h"

namespace nv {

class TNvDFe;
class TConfiguracoes;

enum class TnvTipoEmissao {
    teNormal,
    teContingencia,
    teSCAN,
    teDPEC,
    teFSDA,
    teSVCAN,
    teSVCRS,
    teSVCSP,
    teOffLine
};

enum class TTagOrdenacaoPath { opNenhum, opCNPJ, opModelo, opData, opLiteral, opIE };

enum class TTimeZoneModoDeteccao { tzSistema, tzNV, tzManual };

inline constexpr std::string_view CFormatoAlertaPadrao =
    "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

// A secret (password) held XOR-ed with a random per-object key, so that it never sits
// in memory in clear between uses. Both buffers are wiped when released.
class TTextoProtegido {
  public:
    TTextoProtegido();
    ~TTextoProtegido();
    TTextoProtegido(const TTextoProtegido&) = delete;
    TTextoProtegido& operator=(const TTextoProtegido&) = delete;

    void Definir(std::string_view texto);
    std::string Ler() const;
    bool Igual(std::string_view texto) const;
    bool Vazio() const { return dados_.empty(); }

  private:
    std::vector<unsigned char> chave_;
    std::vector<unsigned char> dados_;
};

// ---------------------------------------------------------------------------------

class TGeralConf {
  public:
    explicit TGeralConf(TConfiguracoes& owner);
    virtual ~TGeralConf();
    TGeralConf(const TGeralConf&) = delete;
    TGeralConf& operator=(const TGeralConf&) = delete;

    const std::string Nome = "GeralConf";

    // Sets the three libraries to a preset; libCustom leaves them as they are.
    TSSLLib SSLLib() const { return FSSLLib; }
    void SetSSLLib(TSSLLib v);
    // Each one goes to the facade, then SSLLib becomes the matching preset (or
    // libCustom). A value the facade refuses raises and is not stored.
    TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
    void SetSSLCryptLib(TSSLCryptLib v);
    TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
    void SetSSLHttpLib(TSSLHttpLib v);
    TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
    void SetSSLXmlSignLib(TSSLXmlSignLib v);

    TnvTipoEmissao FormaEmissao = TnvTipoEmissao::teNormal;
    int FormaEmissaoCodigo() const { return static_cast<int>(FormaEmissao) + 1; }

    bool Salvar = true;
    bool ExibirErroSchema = true;
    // The stored text when it carries at least one placeholder, else the default.
    std::string FormatoAlerta() const;
    void SetFormatoAlerta(const std::string& v) { FFormatoAlerta = v; }
    bool RetirarAcentos = true;
    bool RetirarEspacos = true;
    bool IdentarXML = false;
    bool ValidarDigest = true;

  protected:
    TConfiguracoes& FConfiguracoes;

  private:
    void RecalcularSSLLib();

    TSSLLib FSSLLib = TSSLLib::libNone;
    TSSLCryptLib FSSLCryptLib = TSSLCryptLib::cryNone;
    TSSLHttpLib FSSLHttpLib = TSSLHttpLib::httpNone;
    TSSLXmlSignLib FSSLXmlSignLib = TSSLXmlSignLib::xsNone;
    bool FDefinindoSSLLib = false;
    std::string FFormatoAlerta{CFormatoAlertaPadrao};
};

// ---------------------------------------------------------------------------------

struct TTimeZoneConf {
    TTimeZoneModoDeteccao ModoDeteccao = TTimeZoneModoDeteccao::tzSistema;
    std::string TimeZoneStr;
};

class TWebServicesConf {
  public:
    explicit TWebServicesConf(TConfiguracoes& owner);
    virtual ~TWebServicesConf();
    TWebServicesConf(const TWebServicesConf&) = delete;
    TWebServicesConf& operator=(const TWebServicesConf&) = delete;

    const std::string Nome = "WebServicesConf";

    bool Visualizar = false;

    // Only the 27 state abbreviations are taken; anything else is ignored.
    const std::string& UF() const { return FUF; }
    void SetUF(const std::string& v);
    int UFCodigo() const { return FUFCodigo; }

    TnvTipoAmbiente Ambiente = TnvTipoAmbiente::taHomologacao;
    int AmbienteCodigo() const { return Ambiente == TnvTipoAmbiente::taProducao ? 1 : 2; }

    const std::string& ProxyHost() const { return FProxyHost; }
    void SetProxyHost(const std::string& v);
    const std::string& ProxyPort() const { return FProxyPort; }
    void SetProxyPort(const std::string& v);
    const std::string& ProxyUser() const { return FProxyUser; }
    void SetProxyUser(const std::string& v);
    std::string ProxyPass() const { return FProxyPass.Ler(); }
    void SetProxyPass(const std::string& v);

    uint32_t AguardarConsultaRet = 0;  // ms
    int Tentativas() const { return FTentativas; }
    void SetTentativas(int v) { FTentativas = v <= 0 ? 5 : v; }
    uint32_t IntervaloTentativas() const { return FIntervaloTentativas; }  // ms
    void SetIntervaloTentativas(uint32_t v) { FIntervaloTentativas = v < 1000 ? 1000 : v; }
    bool AjustaAguardaConsultaRet = false;
    bool Salvar = false;

    // The service table text, one line per item; filled at the first address lookup.
    std::vector<std::string> Params;

    int TimeOut() const { return FTimeOut; }  // ms
    void SetTimeOut(int v);
    bool TimeOutPorThread() const { return FTimeOutPorThread; }
    void SetTimeOutPorThread(bool v);

    std::string QuebradeLinha = "|";
    TTimeZoneConf TimeZoneConf;

    TSSLType SSLType() const { return FSSLType; }
    void SetSSLType(TSSLType v);

    // Name of the service table: the built-in table and the default table file.
    std::string ResourceName = "NvServicos";

  protected:
    TConfiguracoes& FConfiguracoes;

  private:
    std::string FUF = "SP";
    int FUFCodigo = 35;
    std::string FProxyHost, FProxyPort, FProxyUser;
    TTextoProtegido FProxyPass;
    int FTentativas = 5;
    uint32_t FIntervaloTentativas = 1000;
    int FTimeOut = 5000;
    bool FTimeOutPorThread = false;
    TSSLType FSSLType = TSSLType::LT_TLSv1_2;
};

// IBGE code of a state abbreviation; 0 when it is none of the 27.
int CodigoUF(std::string_view uf);

// ---------------------------------------------------------------------------------

class TCertificadosConf {
  public:
    explicit TCertificadosConf(TConfiguracoes& owner);
    virtual ~TCertificadosConf();
    TCertificadosConf(const TCertificadosConf&) = delete;
    TCertificadosConf& operator=(const TCertificadosConf&) = delete;

    const std::string Nome = "CertificadosConf";

    const std::string& URLPFX() const { return FURLPFX; }
    void SetURLPFX(const std::string& v);
    const std::string& ArquivoPFX() const { return FArquivoPFX; }
    void SetArquivoPFX(const std::string& v);
    const std::string& DadosPFX() const { return FDadosPFX; }
    void SetDadosPFX(const std::string& v);
    // Stored without blanks, upper-cased.
    const std::string& NumeroSerie() const { return FNumeroSerie; }
    void SetNumeroSerie(const std::string& v);
    std::string Senha() const { return FSenha.Ler(); }
    void SetSenha(const std::string& v);

    bool VerificarValidade = true;

  protected:
    TConfiguracoes& FConfiguracoes;

  private:
    void ReporFontesSeVazio();

    std::string FURLPFX, FArquivoPFX, FDadosPFX, FNumeroSerie;
    TTextoProtegido FSenha;
};

// ---------------------------------------------------------------------------------

struct TOrdenacaoPathItem {
    TTagOrdenacaoPath Item = TTagOrdenacaoPath::opNenhum;
    std::string GetDisplayName() const;
};

class TOrdenacaoPath {
  public:
    int Count() const { return static_cast<int>(itens_.size()); }
    TOrdenacaoPathItem& Items(int i) { return *itens_.at(static_cast<std::size_t>(i)); }
    const TOrdenacaoPathItem& Items(int i) const { return *itens_.at(static_cast<std::size_t>(i)); }
    TOrdenacaoPathItem& operator[](int i) { return Items(i); }
    TOrdenacaoPathItem& New();
    void Clear() { itens_.clear(); }

  private:
    std::vector<std::unique_ptr<TOrdenacaoPathItem>> itens_;
};

struct TDownloadConf {
    std::string PathDownload;
    bool SepararPorNome = false;
};

class TArquivosConf {
  public:
    explicit TArquivosConf(TConfiguracoes& owner);
    virtual ~TArquivosConf();
    TArquivosConf(const TArquivosConf&) = delete;
    TArquivosConf& operator=(const TArquivosConf&) = delete;

    const std::string Nome = "ArquivosConf";

    // Trimmed, with a trailing separator; when empty, the program folder + "Docs".
    std::string PathSalvar() const;
    void SetPathSalvar(const std::string& v);
    // Trimmed, with a trailing separator; when empty, the program folder + "Schemas".
    std::string PathSchemas() const;
    void SetPathSchemas(const std::string& v);
    // When empty, the program folder + the service table name + ".ini".
    std::string IniServicos() const;
    void SetIniServicos(const std::string& v) { FIniServicos = v; }

    bool Salvar = true;
    bool AdicionarLiteral = false;
    bool SepararPorCNPJ = false;
    bool SepararPorIE = false;
    bool SepararPorModelo = false;
    bool SepararPorAno = false;
    // Month off turns day off; day on turns month on.
    bool SepararPorMes() const { return FSepararPorMes; }
    void SetSepararPorMes(bool v);
    bool SepararPorDia() const { return FSepararPorDia; }
    void SetSepararPorDia(bool v);

    // Explicit order of the folder levels; filled from the flags at the first GetPath
    // that finds it empty, and kept from then on.
    TOrdenacaoPath& OrdenacaoPath() { return FOrdenacaoPath; }

    TDownloadConf DownloadDFe;

    // The folder for a document: the base (PathSalvar when empty) followed by the
    // levels of OrdenacaoPath; created on disk when missing. A zero date means now.
    // With SepararPorCNPJ and no digits in `cnpj`, the loaded certificate's holder
    // document is used (loading it, which raises when no certificate is configured).
    std::string GetPath(const std::string& aPath, const std::string& aLiteral,
                        const std::string& cnpj = "", const std::string& ie = "",
                        TDataHora data = TDataHora::Zero(), const std::string& modelo = "");

  protected:
    TConfiguracoes& FConfiguracoes;

  private:
    std::string FPathSalvar, FPathSchemas, FIniServicos;
    bool FSepararPorMes = false;
    bool FSepararPorDia = false;
    TOrdenacaoPath FOrdenacaoPath;
};

// ---------------------------------------------------------------------------------

struct TRespTecConf {
    const std::string Nome = "RespTecConf";
    int IdCSRT = 0;
    std::string CSRT;
};

// ---------------------------------------------------------------------------------

class TConfiguracoes {
  public:
    // The owner is the component whose facade receives the forwarded settings; a null
    // owner raises "Owner de TConfiguracoes deve ser do tipo TNvDFe".
    explicit TConfiguracoes(TNvDFe* owner);
    virtual ~TConfiguracoes();
    TConfiguracoes(const TConfiguracoes&) = delete;
    TConfiguracoes& operator=(const TConfiguracoes&) = delete;

    TNvDFe& Owner() const { return *FOwner; }

    TGeralConf& Geral() { return *FGeral; }
    TWebServicesConf& WebServices() { return *FWebServices; }
    TCertificadosConf& Certificados() { return *FCertificados; }
    TArquivosConf& Arquivos() { return *FArquivos; }
    TRespTecConf& RespTec() { return *FRespTec; }

  protected:
    using TCriarGeral = std::function<std::unique_ptr<TGeralConf>(TConfiguracoes&)>;
    using TCriarArquivos = std::function<std::unique_ptr<TArquivosConf>(TConfiguracoes&)>;
    // For subclasses whose Geral and Arquivos groups are subclasses too.
    TConfiguracoes(TNvDFe* owner, const TCriarGeral& criarGeral,
                   const TCriarArquivos& criarArquivos);

  private:
    TNvDFe* FOwner;
    std::unique_ptr<TGeralConf> FGeral;
    std::unique_ptr<TWebServicesConf> FWebServices;
    std::unique_ptr<TCertificadosConf> FCertificados;
    std::unique_ptr<TArquivosConf> FArquivos;
    std::unique_ptr<TRespTecConf> FRespTec;
};

}  // namespace nv
