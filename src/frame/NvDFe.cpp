/*
 * Prepares XML text as UTF-8, writes it to disk and carries the errors of a document-exchange
 * component. Construction makes the TDFeSSL facade, then the configuration, then copies the
 * configured values across. GravarArquivo passes the text through TextoArquivo, which strips field
 * marks and puts the declaration in place, and writes it with GravarArquivoAtomico. Failures run
 * through GerarException, which offers the message to the log handler before throwing.
 */
#include "frame/NvDFe.h"

#include "frame/ArquivoAtomico.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace nv {

namespace {

constexpr std::string_view kBOM = "\xEF\xBB\xBF";

std::string SemMarcas(const std::string& texto) {
    constexpr std::string_view marca = "<-><->";
    std::string r;
    r.reserve(texto.size());
    std::size_t i = 0;
    for (;;) {
        const std::size_t p = texto.find(marca, i);
        if (p == std::string::npos) break;
        // Copies the stretch before the mark and skips the mark itself: "a<-><->b" becomes "ab".
        r.append(texto, i, p - i);
        i = p + marca.size();
    }
    r.append(texto, i, std::string::npos);
    return r;
}

}  // namespace

bool XmlEhUTF8(std::string_view xml) {
    // The first 50 characters (not bytes), lower-cased.
    std::string inicio;
    std::size_t caracteres = 0;
    for (std::size_t i = 0; i < xml.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(xml[i]);
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The loop
        // stops at the start of character 51, so the 50th is kept whole.
        if ((c & 0xC0) != 0x80) {
            if (caracteres == 50) break;
            ++caracteres;
        }
        inicio += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
    }
    const std::size_t enc = inicio.find("encoding");
    if (enc == std::string::npos) return false;
    return inicio.find("utf-8", enc + 8) != std::string::npos;
}

std::string ConverteXMLtoUTF8(std::string_view xml) {
    if (XmlEhUTF8(xml)) return std::string(xml);
    // The mark goes first: it would hide "<?xml" from the next test and end up behind the new
    // declaration.
    if (xml.substr(0, kBOM.size()) == kBOM) xml.remove_prefix(kBOM.size());
    // The character after "<?xml" is tested so that "<?xml-stylesheet" is not cut off as a
    // declaration.
    if (xml.size() > 5 && xml.substr(0, 5) == "<?xml" &&
        (xml[5] == '?' || static_cast<unsigned char>(xml[5]) <= ' ')) {
        const std::size_t fim = xml.find("?>");
        if (fim != std::string_view::npos) xml.remove_prefix(fim + 2);
    }
    std::string r(CUTF8DeclaracaoXML);
    r.append(xml);
    return r;
}

std::string PathPrograma() {
    std::error_code ec;
    // On Linux this link names the running executable; when it cannot be read, the current folder
    // stands in.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string pasta =
        ec ? std::filesystem::current_path(ec).string() : exe.parent_path().string();
    if (pasta.empty() || pasta.back() != '/') pasta += '/';
    return pasta;
}

// ---------------------------------------------------------------------------------

TNvDFe::TNvDFe() : TNvDFe([](TNvDFe* owner) { return std::make_unique<TConfiguracoes>(owner); }) {}

TNvDFe::TNvDFe(const TCriarConfiguracoes& criarConfiguracoes) : FSSL(std::make_unique<TDFeSSL>()) {
    // The facade already exists when the factory receives this, but FConfiguracoes is still null,
    // so the factory must not call Configuracoes() on the owner.
    FConfiguracoes = criarConfiguracoes(this);
    CopiarConfiguracoesParaSSL();
}

TNvDFe::~TNvDFe() = default;

void TNvDFe::CopiarConfiguracoesParaSSL() {
    TCertificadosConf& cert = FConfiguracoes->Certificados();
    TWebServicesConf& ws = FConfiguracoes->WebServices();
    TGeralConf& geral = FConfiguracoes->Geral();
    TDFeSSL& ssl = *FSSL;
    ssl.SetURLPFX(cert.URLPFX());
    ssl.SetArquivoPFX(cert.ArquivoPFX());
    ssl.SetDadosPFX(cert.DadosPFX());
    ssl.SetNumeroSerie(cert.NumeroSerie());
    ssl.SetSenha(cert.Senha());
    ssl.ProxyHost = ws.ProxyHost();
    ssl.SetProxyPass(ws.ProxyPass());
    ssl.ProxyPort = ws.ProxyPort();
    ssl.ProxyUser = ws.ProxyUser();
    ssl.TimeOut = ws.TimeOut();
    ssl.TimeOutPorThread = ws.TimeOutPorThread();
    ssl.SSLType = ws.SSLType();
    ssl.SetSSLCryptLib(geral.SSLCryptLib());
    ssl.SetSSLHttpLib(geral.SSLHttpLib());
    ssl.SetSSLXmlSignLib(geral.SSLXmlSignLib());
}

void TNvDFe::FazerLog(const std::string& msg, bool& tratado) {
    // Reset here, so without a handler the caller sees false and GerarException throws.
    tratado = false;
    if (OnGerarLog) OnGerarLog(msg, tratado);
}

void TNvDFe::GerarException(const std::string& msg, const std::exception* causa) {
    std::string texto = msg;
    if (causa) texto += std::string("\r\n") + causa->what();
    bool tratado = false;
    FazerLog("ERRO: " + texto, tratado);
    if (!tratado) throw ENvDFeException(texto);
}

std::string TNvDFe::TextoArquivo(const std::string& conteudo) {
    return ConverteXMLtoUTF8(SemMarcas(conteudo));
}

bool TNvDFe::GravarArquivo(const std::string& nomeArquivo, const std::string& conteudo,
                           bool semRecodificar, const std::string& pasta) {
    // All text is UTF-8 already: with or without recoding, only the declaration counts.
    (void)semRecodificar;
    try {
        std::string dir, arquivo;
        const std::size_t barra = nomeArquivo.rfind('/');
        if (barra == std::string::npos) {
            arquivo = nomeArquivo;
        } else {
            // The slash stays with the folder, so "/nota.xml" keeps "/" as its folder instead of
            // counting as a name without one.
            dir = nomeArquivo.substr(0, barra + 1);
            arquivo = nomeArquivo.substr(barra + 1);
        }
        // Thrown inside the try, so a missing name takes the same path through GerarException as a
        // failed write.
        if (arquivo.empty() || arquivo == "." || arquivo == "..")
            throw ENvDFeException("Nome de arquivo não informado");
        if (dir.empty()) dir = pasta;
        if (dir.empty()) dir = FConfiguracoes->Arquivos().PathSalvar();
        if (dir.back() != '/') dir += '/';

        GravarArquivoAtomico(dir + arquivo, TextoArquivo(conteudo));
        return true;
    } catch (const std::exception& e) {
        GerarException("Erro ao salvar.", &e);
        // Reached only when the handler set tratado; otherwise GerarException has thrown.
        return false;
    }
}

}  // namespace nv
