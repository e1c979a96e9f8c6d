#pragma once
// Helpers for tests that use the test PKI (NV_PKI_DIR) and the openssl command line.
#include <map>
#include <string>

namespace nv::teste_pki {

// Path of a file of the test PKI.
std::string Pki(const std::string& nome);
std::string LerArquivo(const std::string& caminho);
void GravarArquivo(const std::string& caminho, const std::string& dados);
// A fresh empty folder for one test.
std::string PastaTemporaria(const std::string& nome);

struct TSaida {
    int rc = -1;
    std::string texto;  // stdout (and stderr when asked)
};
// Runs a shell command; the output without the trailing line break.
TSaida Executar(const std::string& comando);
// Single-quoted for the shell.
std::string Aspas(const std::string& s);

// `openssl x509 -in PEM -noout OPCAO`, the text after the first "=".
std::string CampoX509(const std::string& pem, const std::string& opcao);
// Certificate data as openssl reads it.
std::string SerieOpenSSL(const std::string& pem);
std::string SHA1OpenSSL(const std::string& pem);
std::string TitularOpenSSL(const std::string& pem);
std::string EmissorOpenSSL(const std::string& pem);
std::string DerBase64OpenSSL(const std::string& pem);
// End of validity converted to local time by date(1): "YYYY-MM-DDThh:mm:ss".
std::string VencimentoLocalOpenSSL(const std::string& pem);

// token.env of the test PKI as a map.
std::map<std::string, std::string> TokenEnv();
// Points SoftHSM2 at the test token; returns the softhsm2 module path.
std::string PrepararToken();

inline const std::string kSenha = "1234";

}  // namespace nv::teste_pki
