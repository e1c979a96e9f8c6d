// `reinf configurar`: writes the desktop program's settings file from the options, so
// that a set-up script (or an administrator) can point the window at a certificate, a
// schema folder and, for tests, a stand-in of the services, with the password kept
// protected as the window keeps it.
#include <openssl/crypto.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "cli/ComandosReinf.h"
#include "cli/ComandosTransmissao.h"
#include "cli/RegistroManual.h"
#include "workflow/ConfiguracoesPrograma.h"
#include "xml/ConversaoReinf.h"

namespace nv::cli {

namespace {

namespace fs = std::filesystem;

// Makes a path independent of the current folder: from /home/u, "x/../b.ini" becomes
// "/home/u/b.ini". The path need not exist, since the ".." parts are removed from the text alone,
// without resolving symbolic links. If the current folder can't be determined, the text comes back
// unchanged.
std::string Absoluto(const std::string& caminho) {
    std::error_code ec;
    const fs::path p = fs::absolute(caminho, ec);
    return ec ? caminho : p.lexically_normal().string();
}

TPaginaManual ManualConfigurar() {
    TPaginaManual p;
    p.Nome = "reinf configurar";
    p.Resumo = "grava opções no arquivo de configurações do programa efd-reinf";
    p.Sinopse = {"reinf configurar ARQUIVO.ini [OPÇÕES]"};
    p.Descricao =
        "Grava no arquivo de configurações do programa efd-reinf, mantendo o que ele já tem, "
        "o que as opções dizem: o certificado (--pfx ou --serie), a senha (de --senha-env, "
        "guardada protegida com a chave do usuário, como a janela a guarda), a pasta dos "
        "schemas, a versão do leiaute, o ambiente, a pasta de saída, a tabela de serviços e "
        "as ACs do servidor. Um roteiro de instalação ou o administrador prepara assim o "
        "programa sem abrir a janela. O arquivo é criado quando não existe e trocado inteiro, "
        "nunca pela metade.\n\n"
        "O arquivo é o argumento, não --ini; --contribuinte não se aplica, e o módulo PKCS#11 "
        "do programa vem da variável NV_PKCS11_MODULE, não de --pkcs11. Arquivos e pastas "
        "nomeados precisam existir.";
    p.Saida = {
        {"0", "configurações gravadas"},
        {"1", "arquivo ou pasta nomeados não encontrados, ou o arquivo não pôde ser gravado"},
        {"2", "uso incorreto"},
    };
    p.Exemplos = {
        {"read -rs SENHA_PFX && export SENHA_PFX\n"
         "reinf configurar ~/.config/efd-reinf/efd-reinf.ini \\\n"
         "    --pfx empresa.pfx --senha-env SENHA_PFX --ambiente producao",
         "Aponta o programa instalado para um certificado A1 e o ambiente de produção:"},
    };
    return p;
}

const TRegistroManual kManualConfigurar(ManualConfigurar);

}  // namespace

// Loads the settings, changes in memory what the options name, and writes once at the end. Each
// check that raises an error stands before Gravar, so a wrong option never leads to a partial set
// of changes being written.
int Configurar(const TOpcoesReinf& opcoes, std::ostream& saida, std::ostream& erros) {
    if (opcoes.Ini)
        throw EUsoIncorreto("O arquivo de configurações é o argumento de configurar, não --ini.");
    if (opcoes.Contribuinte)
        throw EUsoIncorreto("A opção --contribuinte não se aplica a configurar.");
    if (opcoes.Pkcs11)
        throw EUsoIncorreto(
            "O módulo PKCS#11 do programa vem da variável NV_PKCS11_MODULE; use --serie.");
    const std::string arquivo = Absoluto(opcoes.Argumentos.at(0));

    // What the file holds stays, but for what the options change.
    TConfiguracoesPrograma c;
    // Set before Ler so that warnings raised while reading already reach the error stream.
    c.OnAviso = [&erros](const std::string& m) { erros << "Aviso: " << m << "\n"; };
    c.Ler(arquivo);

    // A reference into `c`: what is assigned to `cert` below is what Gravar writes.
    auto& cert = c.Certificado;
    if (opcoes.Pfx) {
        // The whole section is replaced, so choosing a certificate file also selects the matching
        // libraries and empties the serial number. The password already held is carried over, as
        // --senha-env may not be given.
        cert = {static_cast<int>(TSSLLib::libOpenSSL),
                static_cast<int>(TSSLCryptLib::cryOpenSSL),
                static_cast<int>(TSSLHttpLib::httpOpenSSL),
                static_cast<int>(TSSLXmlSignLib::xsLibXml2),
                ArquivoExistente(*opcoes.Pfx, "Certificado"),
                cert.Senha,
                ""};
    }
    if (opcoes.Serie) {
        // The mirror case: the path is emptied and the serial number set, with the libraries for a
        // certificate picked by its number. As this block runs after the one for --pfx, its values
        // stand if both options are set.
        cert = {static_cast<int>(TSSLLib::libCustom),
                static_cast<int>(TSSLCryptLib::cryWinCrypt),
                static_cast<int>(TSSLHttpLib::httpOpenSSL),
                static_cast<int>(TSSLXmlSignLib::xsLibXml2),
                "",
                cert.Senha,
                *opcoes.Serie};
    }
    // Comes after the certificate blocks, which copy the old password, so that the new one has the
    // last word.
    if (opcoes.SenhaEnv) {
        const char* valor = std::getenv(opcoes.SenhaEnv->c_str());
        if (!valor)
            throw EUsoIncorreto("A variável de ambiente " + *opcoes.SenhaEnv +
                                " (--senha-env) não está definida.");
        // Wipes the old characters before the assignment, which could otherwise release the old
        // buffer, or leave the tail of a longer password in it, unwiped.
        OPENSSL_cleanse(cert.Senha.data(), cert.Senha.size());
        cert.Senha = valor;
    }
    if (opcoes.Versao) {
        bool ok = false;
        const TVersaoReinf v = LerVersaoReinf(*opcoes.Versao, ok);
        if (!ok) throw EUsoIncorreto("Versão de leiaute desconhecida: " + *opcoes.Versao);
        // The file keeps the version as the number of its enum value, so reordering TVersaoReinf
        // would change the meaning of files already written.
        c.Geral.VersaoDF = static_cast<int>(v);
    }
    // Stores 0 for "producao" and 1 for any other text; without the option the value read from the
    // file stays.
    if (opcoes.Ambiente) c.WebService.Ambiente = *opcoes.Ambiente == "producao" ? 0 : 1;
    if (opcoes.Schemas) {
        std::error_code ec;
        // With `ec` the test doesn't throw: a path that can't be examined counts as not found and
        // gets the same message.
        if (!fs::is_directory(*opcoes.Schemas, ec))
            throw ENvException("Pasta de schemas não encontrada: " + *opcoes.Schemas);
        c.Geral.PathSchemas = Absoluto(*opcoes.Schemas);
    }
    if (opcoes.Saida) {
        c.Geral.PathSalvar = Absoluto(*opcoes.Saida);
        // Naming an output folder also turns saving on, even if the file had it off.
        c.Geral.Salvar = true;
    }
    if (opcoes.Servicos)
        c.WebService.ArquivoServicos = ArquivoExistente(*opcoes.Servicos, "Arquivo de serviços");
    if (opcoes.CAServidor)
        c.WebService.CAServidor =
            ArquivoExistente(*opcoes.CAServidor, "Arquivo de CAs do servidor");

    c.Gravar(arquivo);
    // The password must stay readable until Gravar has written it, so the wipe comes only after
    // that call.
    OPENSSL_cleanse(cert.Senha.data(), cert.Senha.size());
    saida << "Configurações gravadas em " << arquivo << "\n";
    return kSucesso;
}

}  // namespace nv::cli
