/*
 * Holds the program's settings by section and moves them between the INI file, memory and the
 * component. Ler resets the sections to the built-in defaults and lays the file over them; Gravar
 * writes them into the file's existing content; Aplicar hands them to TNvReinf and takes some back
 * as the component ended with them, so a later Gravar stores those effective values. The two
 * passwords go protected into the file, are plain text in memory, and are wiped by Ler and on
 * destruction.
 */
#include "workflow/ConfiguracoesPrograma.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include "frame/ConfiguracoesReinf.h"
#include "frame/Instalacao.h"
#include "workflow/ArquivoIni.h"
#include "workflow/ProtecaoSegredo.h"

namespace nv {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCertificado = "Certificado";
constexpr const char* kGeral = "Geral";
constexpr const char* kWebService = "WebService";
constexpr const char* kProxy = "Proxy";
constexpr const char* kArquivos = "Arquivos";
constexpr const char* kSoftwareHouse = "SoftwareHouse";

// Ler and Gravar must pass the same context for the same password, so both take it from here.
constexpr const char* kContextoSenha = "Certificado.Senha";
constexpr const char* kContextoPass = "Proxy.Pass";

constexpr int kTimeOutMin = 1000;
constexpr int kTimeOutMax = 999999;

// OPENSSL_cleanse is not dropped by the optimizer, as a plain overwrite could be. It has to come
// before clear(), while size() still tells how much to erase; clear() alone may leave the
// characters in the buffer.
void Apagar(std::string& s) {
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

// A text of blanks only gives an empty one. In "  a b " the first kept character is at 2 and the
// last at 4, so 4 - 2 + 1 = 3 characters remain.
std::string Aparado(const std::string& s) {
    const auto inicio = s.find_first_not_of(" \t\r\n");
    if (inicio == std::string::npos) return {};
    return s.substr(inicio, s.find_last_not_of(" \t\r\n") - inicio + 1);
}

// A combo index within the enumeration's members, as the enumeration value; nothing
// when the index names no item (the combo then has no current item).
template <typename E>
bool Indice(int i, int quantidade, E& valor) {
    // Relies on the members being numbered from zero without gaps and on quantidade matching the
    // enumeration. On false valor is left unset, so callers must not read it.
    if (i < 0 || i >= quantidade) return false;
    valor = static_cast<E>(i);
    return true;
}

int NumeroInteiro(const std::string& texto, const char* chave) {
    int n;
    if (!TextoParaInteiro(texto, n))
        throw EConvertError("'" + texto + "' não é um valor inteiro válido para \"" + chave + "\"");
    return n;
}

// Whole seconds below 1000, milliseconds from 1000 on.
uint32_t Milissegundos(const std::string& texto, const char* chave) {
    // "5" gives 5000, "999" gives 999000 and "1000" stays 1000. The negative test must come before
    // the conversion to unsigned, where a negative number would turn into a very different wait.
    const int n = NumeroInteiro(texto, chave);
    if (n < 0)
        throw EConvertError("'" + texto + "' não é um valor válido para \"" + chave +
                            "\": informe um número inteiro não negativo");
    return n < 1000 ? static_cast<uint32_t>(n) * 1000u : static_cast<uint32_t>(n);
}

}  // namespace

// An empty argument means the folder PathPrograma gives. The result is trimmed and ends in "/",
// since the paths below are joined to it by plain concatenation.
TConfiguracoesPrograma::TConfiguracoesPrograma(std::string pastaPrograma)
    : FPastaPrograma(Aparado(pastaPrograma.empty() ? PathPrograma() : pastaPrograma)) {
    if (FPastaPrograma.empty() || FPastaPrograma.back() != '/') FPastaPrograma += '/';
    const std::string dados = PastaDadosInstalacao(FPastaPrograma);
    if (dados.empty()) {
        Geral.PathSalvar = FPastaPrograma + "Logs";
        Geral.PathSchemas = FPastaPrograma + "Schemas/Reinf";
    } else {
        // An installed program's folder belongs to the system: what it writes goes to
        // the user's folder, and the schemas are the ones installed with it.
        Geral.PathSalvar = PastaConfiguracaoUsuario() + "/Logs";
        Geral.PathSchemas = dados + "Schemas";
    }
}

TConfiguracoesPrograma::~TConfiguracoesPrograma() {
    // The strings' own destructors would release the memory without erasing it.
    Apagar(Certificado.Senha);
    Apagar(Proxy.Pass);
}

// Returns whether the file was loaded; the reading goes on either way, with each field's present
// value, by then the default, as the fallback for its key. Combo indexes and the time limit are
// taken as stored, and their ranges are dealt with in Aplicar.
bool TConfiguracoesPrograma::Ler(const std::string& caminho) {
    {
        // A fresh object gives the defaults for the same program folder, so values of an earlier
        // file do not linger when this one lacks their keys. Copying section by section leaves
        // ArquivoChave and OnAviso as they are. The old passwords are wiped before the assignment
        // overwrites them.
        TConfiguracoesPrograma padrao(FPastaPrograma);
        Apagar(Certificado.Senha);
        Apagar(Proxy.Pass);
        Certificado = padrao.Certificado;
        Geral = padrao.Geral;
        WebService = padrao.WebService;
        Proxy = padrao.Proxy;
        Arquivos = padrao.Arquivos;
        SoftwareHouse = padrao.SoftwareHouse;
    }
    Avisos.clear();

    TArquivoIni ini;
    const bool lido = ini.Carregar(caminho);

    const TProtecaoSegredo protecao(ArquivoChave);
    // Reads one protected value. A failure does not stop the load: the warning is kept in Avisos,
    // also passed to OnAviso when one is set, and the remaining settings are still read.
    auto segredo = [&](const char* secao, const char* chave, const char* contexto,
                       const char* descricao) {
        std::string guardado = ini.LerTexto(secao, chave, "");
        std::string texto, erro;
        if (!protecao.Desproteger(guardado, contexto, texto, erro)) {
            const std::string aviso = std::string(descricao) + " ([" + secao + "] " + chave +
                                      ") foi ignorada: " + erro +
                                      " Informe-a novamente e salve as configurações.";
            Avisos.push_back(aviso);
            if (OnAviso) OnAviso(aviso);
        }
        Apagar(guardado);
        return texto;
    };

    auto& c = Certificado;
    c.SSLLib = ini.LerInteiro(kCertificado, "SSLLib", c.SSLLib);
    c.CryptLib = ini.LerInteiro(kCertificado, "CryptLib", c.CryptLib);
    c.HttpLib = ini.LerInteiro(kCertificado, "HttpLib", c.HttpLib);
    c.XmlSignLib = ini.LerInteiro(kCertificado, "XmlSignLib", c.XmlSignLib);
    c.Caminho = ini.LerTexto(kCertificado, "Caminho", c.Caminho);
    c.Senha = segredo(kCertificado, "Senha", kContextoSenha, "A senha do certificado");
    c.NumSerie = ini.LerTexto(kCertificado, "NumSerie", c.NumSerie);

    auto& g = Geral;
    g.AtualizarXML = ini.LerBooleano(kGeral, "AtualizarXML", g.AtualizarXML);
    g.ExibirErroSchema = ini.LerBooleano(kGeral, "ExibirErroSchema", g.ExibirErroSchema);
    g.FormatoAlerta = ini.LerTexto(kGeral, "FormatoAlerta", g.FormatoAlerta);
    g.FormaEmissao = ini.LerInteiro(kGeral, "FormaEmissao", g.FormaEmissao);
    g.VersaoDF = ini.LerInteiro(kGeral, "VersaoDF", g.VersaoDF);
    g.Salvar = ini.LerBooleano(kGeral, "Salvar", g.Salvar);
    g.RetirarAcentos = ini.LerBooleano(kGeral, "RetirarAcentos", g.RetirarAcentos);
    g.PathSalvar = ini.LerTexto(kGeral, "PathSalvar", g.PathSalvar);
    g.PathSchemas = ini.LerTexto(kGeral, "PathSchemas", g.PathSchemas);
    // A negative count becomes 0: -3 is taken as 0, while 4 stays 4.
    g.Trabalhadores = std::max(0, ini.LerInteiro(kGeral, "Trabalhadores", g.Trabalhadores));

    auto& w = WebService;
    w.UF = ini.LerTexto(kWebService, "UF", w.UF);
    w.Ambiente = ini.LerInteiro(kWebService, "Ambiente", w.Ambiente);
    w.Visualizar = ini.LerBooleano(kWebService, "Visualizar", w.Visualizar);
    w.SalvarSOAP = ini.LerBooleano(kWebService, "SalvarSOAP", w.SalvarSOAP);
    w.AjustarAut = ini.LerBooleano(kWebService, "AjustarAut", w.AjustarAut);
    // Aguardar, Tentativas and Intervalo stay texts because empty has a meaning of its own in
    // Aplicar. A text that is no number therefore loads without complaint and raises there.
    w.Aguardar = ini.LerTexto(kWebService, "Aguardar", w.Aguardar);
    w.Tentativas = ini.LerTexto(kWebService, "Tentativas", w.Tentativas);
    w.Intervalo = ini.LerTexto(kWebService, "Intervalo", w.Intervalo);
    w.TimeOut = ini.LerInteiro(kWebService, "TimeOut", w.TimeOut);
    w.SSLType = ini.LerInteiro(kWebService, "SSLType", w.SSLType);
    w.ArquivoServicos = ini.LerTexto(kWebService, "ArquivoServicos", w.ArquivoServicos);
    w.CAServidor = ini.LerTexto(kWebService, "CAServidor", w.CAServidor);
    w.IntervaloConsulta = ini.LerInteiro(kWebService, "IntervaloConsulta", w.IntervaloConsulta);
    w.TentativasConsulta = ini.LerInteiro(kWebService, "TentativasConsulta", w.TentativasConsulta);

    auto& p = Proxy;
    p.Host = ini.LerTexto(kProxy, "Host", p.Host);
    p.Porta = ini.LerTexto(kProxy, "Porta", p.Porta);
    p.User = ini.LerTexto(kProxy, "User", p.User);
    p.Pass = segredo(kProxy, "Pass", kContextoPass, "A senha do proxy");

    auto& a = Arquivos;
    a.Salvar = ini.LerBooleano(kArquivos, "Salvar", a.Salvar);
    a.PastaMensal = ini.LerBooleano(kArquivos, "PastaMensal", a.PastaMensal);
    a.AddLiteral = ini.LerBooleano(kArquivos, "AddLiteral", a.AddLiteral);
    a.SalvarPathEvento = ini.LerBooleano(kArquivos, "SalvarPathEvento", a.SalvarPathEvento);
    a.SepararPorCNPJ = ini.LerBooleano(kArquivos, "SepararPorCNPJ", a.SepararPorCNPJ);
    a.PathReinf = ini.LerTexto(kArquivos, "PathReinf", a.PathReinf);
    a.PathEvento = ini.LerTexto(kArquivos, "PathEvento", a.PathEvento);

    auto& sh = SoftwareHouse;
    sh.RazaoSocial = ini.LerTexto(kSoftwareHouse, "RazaoSocial", sh.RazaoSocial);
    sh.CNPJ = ini.LerTexto(kSoftwareHouse, "CNPJ", sh.CNPJ);
    sh.Email = ini.LerTexto(kSoftwareHouse, "Email", sh.Email);
    sh.Fone = ini.LerTexto(kSoftwareHouse, "Fone", sh.Fone);
    sh.Contato = ini.LerTexto(kSoftwareHouse, "Contato", sh.Contato);
    return lido;
}

// Replaces the known keys in memory and writes the file in the last statement. An error before
// that, such as a folder that cannot be created, leaves the old file as it was.
void TConfiguracoesPrograma::Gravar(const std::string& caminho) const {
    // What the file holds beyond this model is kept, so a file that is there but cannot
    // be read is not replaced.
    TArquivoIni ini;
    std::error_code ec;
    // An absent file also fails to load but is no error: saving then starts without earlier
    // content.
    if (!ini.Carregar(caminho) && fs::exists(caminho, ec))
        throw ENvException("O arquivo de configurações \"" + caminho +
                           "\" não pôde ser lido e não foi substituído.");
    const TProtecaoSegredo protecao(ArquivoChave);

    const auto& c = Certificado;
    ini.EscreverInteiro(kCertificado, "SSLLib", c.SSLLib);
    ini.EscreverInteiro(kCertificado, "CryptLib", c.CryptLib);
    ini.EscreverInteiro(kCertificado, "HttpLib", c.HttpLib);
    ini.EscreverInteiro(kCertificado, "XmlSignLib", c.XmlSignLib);
    ini.EscreverTexto(kCertificado, "Caminho", c.Caminho);
    ini.EscreverTexto(kCertificado, "Senha", protecao.Proteger(c.Senha, kContextoSenha));
    ini.EscreverTexto(kCertificado, "NumSerie", c.NumSerie);

    const auto& g = Geral;
    ini.EscreverBooleano(kGeral, "AtualizarXML", g.AtualizarXML);
    ini.EscreverBooleano(kGeral, "ExibirErroSchema", g.ExibirErroSchema);
    ini.EscreverTexto(kGeral, "FormatoAlerta", g.FormatoAlerta);
    ini.EscreverInteiro(kGeral, "FormaEmissao", g.FormaEmissao);
    ini.EscreverInteiro(kGeral, "VersaoDF", g.VersaoDF);
    ini.EscreverBooleano(kGeral, "Salvar", g.Salvar);
    ini.EscreverBooleano(kGeral, "RetirarAcentos", g.RetirarAcentos);
    ini.EscreverTexto(kGeral, "PathSalvar", g.PathSalvar);
    ini.EscreverTexto(kGeral, "PathSchemas", g.PathSchemas);
    ini.EscreverInteiro(kGeral, "Trabalhadores", g.Trabalhadores);

    const auto& w = WebService;
    ini.EscreverTexto(kWebService, "UF", w.UF);
    ini.EscreverInteiro(kWebService, "Ambiente", w.Ambiente);
    ini.EscreverBooleano(kWebService, "Visualizar", w.Visualizar);
    ini.EscreverBooleano(kWebService, "SalvarSOAP", w.SalvarSOAP);
    ini.EscreverBooleano(kWebService, "AjustarAut", w.AjustarAut);
    ini.EscreverTexto(kWebService, "Aguardar", w.Aguardar);
    ini.EscreverTexto(kWebService, "Tentativas", w.Tentativas);
    ini.EscreverTexto(kWebService, "Intervalo", w.Intervalo);
    ini.EscreverInteiro(kWebService, "TimeOut", w.TimeOut);
    ini.EscreverInteiro(kWebService, "SSLType", w.SSLType);
    ini.EscreverTexto(kWebService, "ArquivoServicos", w.ArquivoServicos);
    ini.EscreverTexto(kWebService, "CAServidor", w.CAServidor);
    ini.EscreverInteiro(kWebService, "IntervaloConsulta", w.IntervaloConsulta);
    ini.EscreverInteiro(kWebService, "TentativasConsulta", w.TentativasConsulta);

    const auto& p = Proxy;
    ini.EscreverTexto(kProxy, "Host", p.Host);
    ini.EscreverTexto(kProxy, "Porta", p.Porta);
    ini.EscreverTexto(kProxy, "User", p.User);
    ini.EscreverTexto(kProxy, "Pass", protecao.Proteger(p.Pass, kContextoPass));

    const auto& a = Arquivos;
    ini.EscreverBooleano(kArquivos, "Salvar", a.Salvar);
    ini.EscreverBooleano(kArquivos, "PastaMensal", a.PastaMensal);
    ini.EscreverBooleano(kArquivos, "AddLiteral", a.AddLiteral);
    ini.EscreverBooleano(kArquivos, "SalvarPathEvento", a.SalvarPathEvento);
    ini.EscreverBooleano(kArquivos, "SepararPorCNPJ", a.SepararPorCNPJ);
    ini.EscreverTexto(kArquivos, "PathReinf", a.PathReinf);
    ini.EscreverTexto(kArquivos, "PathEvento", a.PathEvento);
    // [SoftwareHouse] is set by whoever installs the program, never by the panel: it
    // stays in the file as it is, and a file without it follows the built-in values.

    const fs::path pasta = fs::path(caminho).parent_path();
    // A bare file name has no parent folder, so there is none to create.
    if (!pasta.empty() && !fs::exists(pasta, ec)) {
        fs::create_directories(pasta, ec);
        if (ec)
            throw ENvException("Não foi possível criar a pasta \"" + pasta.string() +
                               "\": " + ec.message());
    }
    ini.Gravar(caminho);
}

// Works from top to bottom without undoing: when a value raises, the settings before it are
// already in the component and the later ones are not. The object itself changes too (libraries,
// state, retries, time limit), so that it shows what was applied.
void TConfiguracoesPrograma::Aplicar(TNvReinf& componente, const std::string& cnpjContribuinte) {
    TConfiguracoesReinf& cfg = componente.Configuracoes();
    TDFeSSL& ssl = componente.SSL();

    // Certificate source and password.
    cfg.Certificados().SetArquivoPFX(Certificado.Caminho);
    cfg.Certificados().SetSenha(Certificado.Senha);
    cfg.Certificados().SetNumeroSerie(Certificado.NumSerie);
    cfg.Certificados().VerificarValidade = true;

    // Layout version, then the libraries: the preset first, since it sets the other
    // three, which may then move it to libCustom. The combos show what the component
    // ended with, also when it refused a value.
    TVersaoReinf versao;
    if (Indice(Geral.VersaoDF, 7, versao)) cfg.Geral().VersaoDF = versao;
    auto atualizarBibliotecas = [&] {
        Certificado.SSLLib = static_cast<int>(cfg.Geral().SSLLib());
        Certificado.CryptLib = static_cast<int>(cfg.Geral().SSLCryptLib());
        Certificado.HttpLib = static_cast<int>(cfg.Geral().SSLHttpLib());
        Certificado.XmlSignLib = static_cast<int>(cfg.Geral().SSLXmlSignLib());
    };
    try {
        TSSLLib lib;
        TSSLCryptLib cry;
        TSSLHttpLib http;
        TSSLXmlSignLib xs;
        // Certificado is refreshed after the four calls, not between them: the preset changes the
        // other three in the component, and copying that back early would replace the user's
        // choices before they were applied. An index of -1 skips its call.
        if (Indice(Certificado.SSLLib, 6, lib)) cfg.Geral().SetSSLLib(lib);
        if (Indice(Certificado.CryptLib, 4, cry)) cfg.Geral().SetSSLCryptLib(cry);
        if (Indice(Certificado.HttpLib, 5, http)) cfg.Geral().SetSSLHttpLib(http);
        if (Indice(Certificado.XmlSignLib, 5, xs)) cfg.Geral().SetSSLXmlSignLib(xs);
    } catch (...) {
        // The exception still reaches the caller, but by then the indexes agree with the
        // component.
        atualizarBibliotecas();
        throw;
    }
    atualizarBibliotecas();
    cfg.Geral().ExibirErroSchema = Geral.ExibirErroSchema;
    cfg.Geral().Trabalhadores = Geral.Trabalhadores;
    cfg.Geral().RetirarAcentos = Geral.RetirarAcentos;
    cfg.Geral().SetFormatoAlerta(Geral.FormatoAlerta);
    TnvTipoEmissao emissao;
    if (Indice(Geral.FormaEmissao, 9, emissao)) cfg.Geral().FormaEmissao = emissao;
    cfg.Geral().Salvar = Geral.Salvar;
    cfg.Geral().IdContribuinte = cnpjContribuinte;

    // The list finds the state whatever its case; one that is not there leaves the list
    // without a current item.
    const int uf = IndiceUF(WebService.UF);
    // "sp" becomes "SP" and an unknown "XX" becomes empty. An empty text keeps SetUF from being
    // called below, so that step does not change the component's state.
    WebService.UF = uf < 0 ? std::string() : ItensUF()[static_cast<std::size_t>(uf)];

    // SSL: the certificate is loaded again with the new settings when next needed.
    ssl.FecharCertificado();
    ssl.SSLDgst = TSSLDgst::dgstSHA256;
    TSSLType tipo;
    // The type goes both to the web service settings and to the SSL object; an index outside the
    // eight members sets neither.
    if (Indice(WebService.SSLType, 8, tipo)) {
        cfg.WebServices().SetSSLType(tipo);
        ssl.SSLType = tipo;
    }

    auto& ws = cfg.WebServices();
    // Only 0 selects production. Any other number, an index that names no item included, gives the
    // test environment.
    ws.Ambiente =
        WebService.Ambiente == 0 ? TnvTipoAmbiente::taProducao : TnvTipoAmbiente::taHomologacao;
    if (!WebService.UF.empty()) ws.SetUF(WebService.UF);
    ws.Visualizar = WebService.Visualizar;
    ws.Salvar = WebService.SalvarSOAP;
    ws.AjustaAguardaConsultaRet = WebService.AjustarAut;
    ws.QuebradeLinha = "|";

    // Retries: an empty text keeps the component's value and shows it.
    if (Aparado(WebService.Aguardar).empty())
        WebService.Aguardar = std::to_string(ws.AguardarConsultaRet);
    else
        ws.AguardarConsultaRet = Milissegundos(WebService.Aguardar, "Aguardar");
    // A plain count, so it does not go through Milissegundos: "5" means five attempts, while "5"
    // in Intervalo means 5000 ms.
    if (Aparado(WebService.Tentativas).empty())
        WebService.Tentativas = std::to_string(ws.Tentativas());
    else
        ws.SetTentativas(NumeroInteiro(WebService.Tentativas, "Tentativas"));
    if (Aparado(WebService.Intervalo).empty())
        WebService.Intervalo = std::to_string(ws.IntervaloTentativas());
    else
        ws.SetIntervaloTentativas(Milissegundos(WebService.Intervalo, "Intervalo"));

    // An out-of-range limit is pulled to the nearest bound instead of refused: 500 becomes 1000
    // and 2000000 becomes 999999. The field keeps the corrected number.
    WebService.TimeOut = std::clamp(WebService.TimeOut, kTimeOutMin, kTimeOutMax);
    ws.SetTimeOut(WebService.TimeOut);
    ws.SetProxyHost(Proxy.Host);
    ws.SetProxyPass(Proxy.Pass);
    ws.SetProxyPort(Proxy.Porta);
    ws.SetProxyUser(Proxy.User);

    // Where the lots go and whom the server's certificate may come from.
    componente.DefinirTabelaServicos(Aparado(WebService.ArquivoServicos));
    // A blank setting is passed on as empty, replacing a file set by an earlier application. A
    // path that is given must be a regular file: a missing one or a folder raises before
    // CAServidor is changed.
    const std::string ca = Aparado(WebService.CAServidor);
    if (!ca.empty()) {
        std::error_code ec;
        if (!fs::is_regular_file(ca, ec))
            throw ENvException("Arquivo de CAs do servidor não encontrado: " + ca);
    }
    ssl.CAServidor = ca;

    // Folders. The levels are taken from the flags as they are now: a level order kept
    // from an earlier application would ignore a flag changed and saved since.
    auto& arq = cfg.Arquivos();
    arq.OrdenacaoPath().Clear();
    arq.SepararPorCNPJ = Arquivos.SepararPorCNPJ;
    arq.Salvar = Arquivos.Salvar;
    arq.SetSepararPorMes(Arquivos.PastaMensal);
    arq.AdicionarLiteral = Arquivos.AddLiteral;
    // Starts again from the configured folder. The later call replaces this path with the one
    // PastaReinf gives, and without the reset a second application would start from the result of
    // the first.
    arq.SetPathSalvar(Geral.PathSalvar);
    arq.SetPathSchemas(Geral.PathSchemas);

    try {
        // Has to come after the flags and the base path are set, since the folder is derived from
        // them. When PastaReinf raises, the assignment does not happen and the folder stays
        // Geral.PathSalvar.
        arq.SetPathSalvar(arq.PastaReinf());
    } catch (const ENvDFeException&) {
        // The CNPJ level is the certificate's. Without a usable certificate (none chosen
        // yet, a token not plugged in) the settings still apply, without that level; the
        // certificate's own error shows when it is needed to sign.
        if (!Arquivos.SepararPorCNPJ) throw;
    }
}

// On Linux /proc/self/exe links to the running executable. If the link cannot be read, the bare
// name "reinf" has no folder, which leads CaminhoPadraoPara to the user's configuration folder.
std::string TConfiguracoesPrograma::CaminhoPadrao() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return CaminhoPadraoPara(ec ? std::string("reinf") : exe.string());
}

std::string TConfiguracoesPrograma::CaminhoPadraoPara(const std::string& executavel) {
    fs::path exe(executavel);
    fs::path pasta = exe.parent_path();
    // The last extension is dropped: "/dados/app/prog.bin" gives "prog", and so "prog.ini". A path
    // that ends in a slash has no file name and falls back to "reinf".
    const std::string nome = exe.stem().string().empty() ? "reinf" : exe.stem().string();
    // Beside the executable, unless its folder is not the user's to write: not writable,
    // or the bin folder of an installation (also when root runs it).
    if (!pasta.empty() && PastaDadosInstalacao(pasta.string()).empty() &&
        ::access(pasta.c_str(), W_OK) == 0)
        return (pasta / (nome + ".ini")).string();
    // Reached also when executavel has no folder at all. Nothing is created here; Gravar makes a
    // missing folder when it saves.
    return PastaConfiguracaoUsuario() + "/" + nome + ".ini";
}

// Built once, on first use. IndiceUF reads the first two characters of an entry unchecked and
// returns its position, so entries need two capital letters.
const std::vector<std::string>& TConfiguracoesPrograma::ItensUF() {
    static const std::vector<std::string> itens = {
        "AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
        "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
    return itens;
}

// Exactly two characters are compared, without trimming, so " SP" gives -1. Capitals are made by
// hand for a to z, whatever the locale: "sp" matches "SP" at index 24.
int TConfiguracoesPrograma::IndiceUF(std::string_view uf) {
    const auto& itens = ItensUF();
    if (uf.size() != 2) return -1;
    auto maiuscula = [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    };
    for (std::size_t i = 0; i < itens.size(); ++i)
        if (itens[i][0] == maiuscula(uf[0]) && itens[i][1] == maiuscula(uf[1]))
            return static_cast<int>(i);
    return -1;
}

// True for these two HTTP libraries and no other. Aplicar does not consult it: it sets the SSL
// type whichever library is in use.
bool TConfiguracoesPrograma::SSLTypeHabilitado(TSSLHttpLib httpLib) {
    return httpLib == TSSLHttpLib::httpWinHttp || httpLib == TSSLHttpLib::httpOpenSSL;
}

}  // namespace nv
