/*
 * Holds the component's settings in groups (general, web services, certificates, files) under one
 * root object. Setters for SSL, proxy, time-out and certificate values store the value here and
 * pass it on to the owner's SSL facade, so the two copies stay in step. The general group also
 * maps a single library choice to three separate ones and back. The files group builds and creates
 * output folders from its separation settings, asking the facade or the owner for what the caller
 * left blank. Passwords are kept XOR-masked in memory and wiped when replaced or destroyed.
 */
#include "frame/Configuracoes.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <random>

#include "frame/Instalacao.h"
#include "frame/NvDFe.h"

namespace nv {

namespace {

constexpr std::size_t kTamanhoChave = 32;

// Counts control characters as blank too. The cast keeps bytes from 0x80 up, such as those of
// UTF-8 letters, from being negative and so taken for blanks.
bool EhBranco(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string Aparar(std::string_view s) {
    std::size_t i = 0, f = s.size();
    while (i < f && EhBranco(s[i])) ++i;
    while (f > i && EhBranco(s[f - 1])) --f;
    return std::string(s.substr(i, f - i));
}

// An empty path stays empty instead of becoming "/", because the path getters read empty as "not
// set" and answer with a default.
std::string ComSeparador(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

std::string SoNumeros(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

std::string DoisDigitos(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string QuatroDigitos(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", n);
    return buf;
}

// Uses localtime_r because localtime shares one static buffer between threads. The struct tm
// counts years from 1900 and months from 0, hence the two corrections.
TDataHora AgoraLocal() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

// ---------------------------------------------------------------------------------
// TTextoProtegido

TTextoProtegido::TTextoProtegido() : chave_(kTamanhoChave) {
    // Each object draws its own mask, so equal texts in two objects are stored as different bytes.
    // The second source is used when OpenSSL's generator reports failure.
    if (RAND_bytes(chave_.data(), static_cast<int>(chave_.size())) != 1) {
        std::random_device rd;
        for (auto& b : chave_) b = static_cast<unsigned char>(rd());
    }
}

// OPENSSL_cleanse is used because a plain memset just before memory is released may be optimized
// away.
TTextoProtegido::~TTextoProtegido() {
    if (!dados_.empty()) OPENSSL_cleanse(dados_.data(), dados_.size());
    OPENSSL_cleanse(chave_.data(), chave_.size());
}

void TTextoProtegido::Definir(std::string_view texto) {
    // The old bytes are wiped before assign, which may shorten the buffer or move to a new one and
    // leave them behind.
    if (!dados_.empty()) OPENSSL_cleanse(dados_.data(), dados_.size());
    dados_.assign(texto.size(), 0);
    // The 32-byte mask repeats: byte 32 of the text uses mask byte 0 again. Ler and Igual must
    // index it in the same way.
    for (std::size_t i = 0; i < texto.size(); ++i)
        dados_[i] = static_cast<unsigned char>(texto[i]) ^ chave_[i % chave_.size()];
}

std::string TTextoProtegido::Ler() const {
    std::string r(dados_.size(), '\0');
    for (std::size_t i = 0; i < dados_.size(); ++i)
        r[i] = static_cast<char>(dados_[i] ^ chave_[i % chave_.size()]);
    return r;
}

// Unmasks byte by byte, so no full plain copy is built. Differences are gathered in dif and judged
// after the last byte, so for equal lengths the time does not depend on where the texts differ.
bool TTextoProtegido::Igual(std::string_view texto) const {
    if (texto.size() != dados_.size()) return false;
    unsigned char dif = 0;
    for (std::size_t i = 0; i < dados_.size(); ++i)
        dif |= static_cast<unsigned char>((dados_[i] ^ chave_[i % chave_.size()]) ^
                                          static_cast<unsigned char>(texto[i]));
    return dif == 0;
}

// ---------------------------------------------------------------------------------
// TGeralConf

namespace {

struct TPresetSSL {
    TSSLLib lib;
    TSSLCryptLib crypt;
    TSSLHttpLib http;
    TSSLXmlSignLib xmlSign;
};

// The three values of a row, taken together, must differ from those of the other rows, since
// RecalcularSSLLib finds the row by them. The two Capicom rows differ in the HTTP library alone.
constexpr std::array<TPresetSSL, 5> kPresets{{
    {TSSLLib::libNone, TSSLCryptLib::cryNone, TSSLHttpLib::httpNone, TSSLXmlSignLib::xsNone},
    {TSSLLib::libOpenSSL, TSSLCryptLib::cryOpenSSL, TSSLHttpLib::httpOpenSSL,
     TSSLXmlSignLib::xsLibXml2},
    {TSSLLib::libCapicom, TSSLCryptLib::cryCapicom, TSSLHttpLib::httpWinINet,
     TSSLXmlSignLib::xsMsXmlCapicom},
    {TSSLLib::libCapicomSoap, TSSLCryptLib::cryCapicom, TSSLHttpLib::httpIndy,
     TSSLXmlSignLib::xsMsXmlCapicom},
    {TSSLLib::libWinCrypt, TSSLCryptLib::cryWinCrypt, TSSLHttpLib::httpWinHttp,
     TSSLXmlSignLib::xsLibXml2},
}};

}  // namespace

TGeralConf::TGeralConf(TConfiguracoes& owner) : FConfiguracoes(owner) {}
TGeralConf::~TGeralConf() = default;

// Derives the combined choice from the three separate ones. OpenSSL cryptography with httpOpenSSL
// and xsLibXml2 gives libOpenSSL; change just the HTTP library to httpWinHttp and no row matches,
// so it becomes libCustom.
void TGeralConf::RecalcularSSLLib() {
    if (FDefinindoSSLLib) return;
    for (const auto& p : kPresets) {
        if (p.crypt == FSSLCryptLib && p.http == FSSLHttpLib && p.xmlSign == FSSLXmlSignLib) {
            FSSLLib = p.lib;
            return;
        }
    }
    FSSLLib = TSSLLib::libCustom;
}

// Choosing libCustom changes only the label and leaves the three libraries as they are. Another
// value applies its row through the three setters, so the facade hears of each change.
void TGeralConf::SetSSLLib(TSSLLib v) {
    if (v == TSSLLib::libCustom) {
        FSSLLib = v;
        return;
    }
    for (const auto& p : kPresets) {
        if (p.lib != v) continue;
        // Holds back RecalcularSSLLib while the setters run, since the half-applied mixtures
        // between them would be labelled libCustom or as another row.
        FDefinindoSSLLib = true;
        try {
            SetSSLCryptLib(p.crypt);
            SetSSLHttpLib(p.http);
            SetSSLXmlSignLib(p.xmlSign);
        } catch (...) {
            // Refused by the facade: SSLLib tells what the three really are.
            FDefinindoSSLLib = false;
            // The flag has to be cleared before this call, which otherwise returns at once.
            RecalcularSSLLib();
            throw;
        }
        FDefinindoSSLLib = false;
        FSSLLib = v;
        return;
    }
}

// The facade is told first: if it throws, the field keeps its old value and still matches what is
// in use. The two setters below keep the same order.
void TGeralConf::SetSSLCryptLib(TSSLCryptLib v) {
    FConfiguracoes.Owner().SSL().SetSSLCryptLib(v);
    FSSLCryptLib = v;
    RecalcularSSLLib();
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib v) {
    FConfiguracoes.Owner().SSL().SetSSLHttpLib(v);
    FSSLHttpLib = v;
    RecalcularSSLLib();
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib v) {
    FConfiguracoes.Owner().SSL().SetSSLXmlSignLib(v);
    FSSLXmlSignLib = v;
    RecalcularSSLLib();
}

// A custom format is used only if it contains at least one of the known markers; without one, the
// alert would carry no data, so the default takes its place.
std::string TGeralConf::FormatoAlerta() const {
    if (!FFormatoAlerta.empty()) {
        for (std::string_view marca : {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"})
            if (FFormatoAlerta.find(marca) != std::string::npos) return FFormatoAlerta;
    }
    return std::string(CFormatoAlertaPadrao);
}

// ---------------------------------------------------------------------------------
// TWebServicesConf

int CodigoUF(std::string_view uf) {
    struct TUF {
        std::string_view sigla;
        int codigo;
    };
    static constexpr TUF kUFs[] = {
        {"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17},
        {"MA", 21}, {"PI", 22}, {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27},
        {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32}, {"RJ", 33}, {"SP", 35}, {"PR", 41},
        {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53},
    };
    // The comparison is exact and case-sensitive: "SP" gives 35, while "sp" gives 0, the value for
    // unknown.
    for (const auto& u : kUFs)
        if (u.sigla == uf) return u.codigo;
    return 0;
}

TWebServicesConf::TWebServicesConf(TConfiguracoes& owner) : FConfiguracoes(owner) {}
TWebServicesConf::~TWebServicesConf() = default;

// An unknown abbreviation is ignored, so FUF and FUFCodigo always change together and keep their
// last valid pair.
void TWebServicesConf::SetUF(const std::string& v) {
    const int codigo = CodigoUF(v);
    if (codigo == 0) return;
    FUF = v;
    FUFCodigo = codigo;
}

// Like the other setters of this group that feed the facade, this one returns early on an
// unchanged value, so a value altered directly in the facade is not restored by setting the same
// one again.
void TWebServicesConf::SetProxyHost(const std::string& v) {
    if (v == FProxyHost) return;
    FProxyHost = v;
    FConfiguracoes.Owner().SSL().ProxyHost = v;
}

void TWebServicesConf::SetProxyPort(const std::string& v) {
    if (v == FProxyPort) return;
    FProxyPort = v;
    FConfiguracoes.Owner().SSL().ProxyPort = v;
}

void TWebServicesConf::SetProxyUser(const std::string& v) {
    if (v == FProxyUser) return;
    FProxyUser = v;
    FConfiguracoes.Owner().SSL().ProxyUser = v;
}

void TWebServicesConf::SetProxyPass(const std::string& v) {
    // Compared in masked form, so the stored password need not be unmasked into a string; the
    // facade receives the new one as plain text.
    if (FProxyPass.Igual(v)) return;
    FProxyPass.Definir(v);
    FConfiguracoes.Owner().SSL().SetProxyPass(v);
}

void TWebServicesConf::SetTimeOut(int v) {
    if (v == FTimeOut) return;
    FTimeOut = v;
    FConfiguracoes.Owner().SSL().TimeOut = v;
}

void TWebServicesConf::SetTimeOutPorThread(bool v) {
    if (v == FTimeOutPorThread) return;
    FTimeOutPorThread = v;
    FConfiguracoes.Owner().SSL().TimeOutPorThread = v;
}

void TWebServicesConf::SetSSLType(TSSLType v) {
    if (v == FSSLType) return;
    FSSLType = v;
    FConfiguracoes.Owner().SSL().SSLType = v;
}

// ---------------------------------------------------------------------------------
// TCertificadosConf

TCertificadosConf::TCertificadosConf(TConfiguracoes& owner) : FConfiguracoes(owner) {}
TCertificadosConf::~TCertificadosConf() = default;

// Emptying a source may uncover another one still configured here, so the setters of all four
// sources end with the same check.
void TCertificadosConf::SetURLPFX(const std::string& v) {
    if (v == FURLPFX) return;
    FURLPFX = v;
    FConfiguracoes.Owner().SSL().SetURLPFX(v);
    if (v.empty()) ReporFontesSeVazio();
}

void TCertificadosConf::SetArquivoPFX(const std::string& v) {
    if (v == FArquivoPFX) return;
    FArquivoPFX = v;
    FConfiguracoes.Owner().SSL().SetArquivoPFX(v);
    if (v.empty()) ReporFontesSeVazio();
}

void TCertificadosConf::SetDadosPFX(const std::string& v) {
    if (v == FDadosPFX) return;
    FDadosPFX = v;
    FConfiguracoes.Owner().SSL().SetDadosPFX(v);
    if (v.empty()) ReporFontesSeVazio();
}

void TCertificadosConf::SetNumeroSerie(const std::string& v) {
    // Serial numbers are often copied with spaces between the byte pairs: "0a 1b 2c" is stored as
    // "0A1B2C". Normalizing before the comparison keeps a different spelling of the same number
    // from reaching the facade.
    std::string serie;
    for (char c : v)
        if (c != ' ') serie += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    serie = Aparar(serie);
    if (serie == FNumeroSerie) return;
    FNumeroSerie = serie;
    FConfiguracoes.Owner().SSL().SetNumeroSerie(serie);
    if (serie.empty()) ReporFontesSeVazio();
}

void TCertificadosConf::SetSenha(const std::string& v) {
    if (FSenha.Igual(v)) return;
    FSenha.Definir(v);
    FConfiguracoes.Owner().SSL().SetSenha(v);
}

// The facade's sources exclude each other, so it may have dropped a source that is
// still configured here (a serial number set over a PFX file clears the file there).
// Clearing the source that won would then leave the facade with none while this group
// still names one; feed the facade again as a new component would be fed.
void TCertificadosConf::ReporFontesSeVazio() {
    TDFeSSL& ssl = FConfiguracoes.Owner().SSL();
    // If the facade still has any source, it is left alone, so a source in use is never displaced.
    if (!ssl.URLPFX().empty() || !ssl.DadosPFX().empty() || !ssl.ArquivoPFX().empty() ||
        !ssl.NumeroSerie().empty())
        return;
    // The order matters because the sources exclude each other: a later call may displace an
    // earlier one.
    if (!FURLPFX.empty()) ssl.SetURLPFX(FURLPFX);
    if (!FArquivoPFX.empty()) ssl.SetArquivoPFX(FArquivoPFX);
    if (!FDadosPFX.empty()) ssl.SetDadosPFX(FDadosPFX);
    if (!FNumeroSerie.empty()) ssl.SetNumeroSerie(FNumeroSerie);
}

// ---------------------------------------------------------------------------------
// TArquivosConf

std::string TOrdenacaoPathItem::GetDisplayName() const {
    switch (Item) {
        case TTagOrdenacaoPath::opNenhum:
            return "(nenhum)";
        case TTagOrdenacaoPath::opCNPJ:
            return "CNPJ";
        case TTagOrdenacaoPath::opModelo:
            return "Modelo";
        case TTagOrdenacaoPath::opData:
            return "Data";
        case TTagOrdenacaoPath::opLiteral:
            return "Literal";
        case TTagOrdenacaoPath::opIE:
            break;
    }
    return {};
}

TOrdenacaoPathItem& TOrdenacaoPath::New() {
    // Items are allocated one by one, so the returned reference stays valid when the list grows.
    itens_.push_back(std::make_unique<TOrdenacaoPathItem>());
    return *itens_.back();
}

TArquivosConf::TArquivosConf(TConfiguracoes& owner) : FConfiguracoes(owner) {}
TArquivosConf::~TArquivosConf() = default;

// The default is worked out at each read and never stored, so an empty field keeps meaning "not
// set".
std::string TArquivosConf::PathSalvar() const {
    if (FPathSalvar.empty()) return PathPrograma() + "Docs/";
    return FPathSalvar;
}

void TArquivosConf::SetPathSalvar(const std::string& v) {
    FPathSalvar = ComSeparador(Aparar(v));
}

std::string TArquivosConf::PathSchemas() const {
    if (FPathSchemas.empty()) return PathSchemasPrograma(PathPrograma());
    return FPathSchemas;
}

void TArquivosConf::SetPathSchemas(const std::string& v) {
    FPathSchemas = ComSeparador(Aparar(v));
}

// The default name follows ResourceName at the time of the call, so changing that later also
// changes this path.
std::string TArquivosConf::IniServicos() const {
    if (FIniServicos.empty())
        return PathPrograma() + FConfiguracoes.WebServices().ResourceName + ".ini";
    return FIniServicos;
}

// Together with SetSepararPorDia this keeps one rule: separation by day implies separation by
// month. Turning months off turns days off, and turning days on turns months on.
void TArquivosConf::SetSepararPorMes(bool v) {
    FSepararPorMes = v;
    if (!v) FSepararPorDia = false;
}

void TArquivosConf::SetSepararPorDia(bool v) {
    FSepararPorDia = v;
    if (v) FSepararPorMes = true;
}

// Starts from aPath, or PathSalvar when that is empty, and appends one folder per entry of
// FOrdenacaoPath, in list order. Creates the folder and returns it. The result has no final '/'
// once a level was added, so callers must add their own separator.
std::string TArquivosConf::GetPath(const std::string& aPath, const std::string& aLiteral,
                                   const std::string& cnpj, const std::string& ie, TDataHora data,
                                   const std::string& modelo) {
    std::string dir = aPath.empty() ? PathSalvar() : aPath;

    // The separation flags choose the levels and their order only while the list is empty. Once
    // filled, here or by the caller, the list decides, and a call may therefore change this
    // object.
    if (FOrdenacaoPath.Count() == 0) {
        auto adicionar = [this](TTagOrdenacaoPath t) { FOrdenacaoPath.New().Item = t; };
        if (SepararPorCNPJ) adicionar(TTagOrdenacaoPath::opCNPJ);
        if (SepararPorIE) adicionar(TTagOrdenacaoPath::opIE);
        if (SepararPorModelo) adicionar(TTagOrdenacaoPath::opModelo);
        if (SepararPorAno || FSepararPorMes || FSepararPorDia) adicionar(TTagOrdenacaoPath::opData);
        if (AdicionarLiteral) adicionar(TTagOrdenacaoPath::opLiteral);
    }

    // A level without a name is skipped, so a blank value does not produce "//" in the path.
    auto nivel = [&dir](const std::string& n) {
        if (n.empty()) return;
        dir = ComSeparador(dir);
        dir += n;
    };

    for (int i = 0; i < FOrdenacaoPath.Count(); ++i) {
        switch (FOrdenacaoPath.Items(i).Item) {
            case TTagOrdenacaoPath::opCNPJ: {
                std::string doc = SoNumeros(cnpj);
                // Without digits from the caller, the document of the certificate's holder is
                // used; if that has none either, the level is left out.
                if (doc.empty()) doc = SoNumeros(FConfiguracoes.Owner().SSL().DocumentoTitular());
                nivel(doc);
                break;
            }
            case TTagOrdenacaoPath::opModelo:
                nivel(modelo.empty() ? FConfiguracoes.Owner().GetNomeModeloDFe() : modelo);
                break;
            case TTagOrdenacaoPath::opData: {
                // For 5 March 2024, year, month and day give "2024/03/05". Without the year level,
                // the month folder carries the year, "202403/05", so the same month of different
                // years stays apart.
                const TDataHora d = data.DataVazia() ? AgoraLocal() : data;
                if (SepararPorAno) nivel(QuatroDigitos(d.ano));
                if (FSepararPorMes) {
                    nivel(SepararPorAno ? DoisDigitos(d.mes)
                                        : QuatroDigitos(d.ano) + DoisDigitos(d.mes));
                    if (FSepararPorDia) nivel(DoisDigitos(d.dia));
                }
                break;
            }
            case TTagOrdenacaoPath::opLiteral: {
                if (aLiteral.empty()) break;
                // Final slashes are removed from a copy so that the last folder can be compared.
                // With the literal "NFe", "/docs/NFe/" already ends in it and gets no second
                // level, but "/docs/XNFe" does, because the character before the match must be
                // '/'.
                std::string atual = dir;
                while (atual.size() > 1 && atual.back() == '/') atual.pop_back();
                const bool jaTem =
                    atual == aLiteral || (atual.size() > aLiteral.size() &&
                                          atual.compare(atual.size() - aLiteral.size(),
                                                        aLiteral.size(), aLiteral) == 0 &&
                                          atual[atual.size() - aLiteral.size() - 1] == '/');
                if (!jaTem) nivel(aLiteral);
                break;
            }
            case TTagOrdenacaoPath::opIE:
                nivel(SoNumeros(ie));
                break;
            case TTagOrdenacaoPath::opNenhum:
                break;
        }
    }

    // A folder that cannot be made shows up as a clear failure of the first write.
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    return dir;
}

// ---------------------------------------------------------------------------------
// TConfiguracoes

namespace {
// Called from the initializer list, so a null owner is refused before any group is built.
TNvDFe* ExigirOwner(TNvDFe* owner) {
    if (!owner) throw ENvDFeException("Owner de TConfiguracoes deve ser do tipo TNvDFe");
    return owner;
}
}  // namespace

TConfiguracoes::TConfiguracoes(TNvDFe* owner)
    : TConfiguracoes(
          owner, [](TConfiguracoes& c) { return std::make_unique<TGeralConf>(c); },
          [](TConfiguracoes& c) { return std::make_unique<TArquivosConf>(c); }) {}

// Lets a derived configuration supply its own general and files groups through the two factories.
TConfiguracoes::TConfiguracoes(TNvDFe* owner, const TCriarGeral& criarGeral,
                               const TCriarArquivos& criarArquivos)
    : FOwner(ExigirOwner(owner)) {
    // The factories receive an object still under construction. The owner is already set, but
    // criarGeral runs before any group exists, and criarArquivos can count on the general, web
    // service and certificate groups only.
    FGeral = criarGeral(*this);
    FWebServices = std::make_unique<TWebServicesConf>(*this);
    FCertificados = std::make_unique<TCertificadosConf>(*this);
    FArquivos = criarArquivos(*this);
    FRespTec = std::make_unique<TRespTecConf>();
}

TConfiguracoes::~TConfiguracoes() = default;

}  // namespace nv
