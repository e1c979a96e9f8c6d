// The small rules under the certificate data: CNPJ/CPF check digits, names and the
// holder's document taken from a CN, and Base64.
#include <gtest/gtest.h>

#include "frame/Base64.h"
#include "frame/DadosX509.h"
#include "frame/DocumentoFiscal.h"
#include "support_pki.h"

using namespace nv;

TEST(DocumentoFiscal, DigitosVerificadores) {
    struct {
        const char* numero;
        bool cnpj, cpf;
    } casos[] = {
        {"11222333000181", true, false},
        {"11444777000161", true, false},
        {"11222333000182", false, false},
        {"11222333000100", false, false},
        {"00000000000000", false, false},  // right digits, but no real number
        {"1122233300018", false, false},
        {"112223330001811", false, false},
        {"11.222.333/0001-81", false, false},
        {"12345678909", false, true},
        {"52998224725", false, true},
        {"12345678900", false, false},
        {"11111111111", false, false},
        {"1234567890a", false, false},
        {"", false, false},
    };
    for (auto& c : casos) {
        EXPECT_EQ(ValidarCNPJ(c.numero), c.cnpj) << c.numero;
        EXPECT_EQ(ValidarCPF(c.numero), c.cpf) << c.numero;
    }
    EXPECT_EQ(SomenteNumeros("11.222.333/0001-81"), "11222333000181");
}

TEST(DocumentoFiscal, RegrasDoCN) {
    struct {
        const char* cn;
        const char* nome;
        const char* documento;
    } casos[] = {
        {"EMPRESA DEMONSTRACAO LTDA:11222333000181", "EMPRESA DEMONSTRACAO LTDA", "11222333000181"},
        {"FULANO DE TAL:12345678909", "FULANO DE TAL", "12345678909"},
        {"EMPRESA:11222333000100", "EMPRESA", ""},      // wrong check digits
        {"EMPRESA:11.222.333/0001-81", "EMPRESA", ""},  // 14 characters are not all the digits
        {"EMPRESA:1122233300018199", "EMPRESA", "11222333000181"},  // only 14 characters count
        {"SEM DOCUMENTO", "SEM DOCUMENTO", ""},
        {"NOME, COM VIRGULA", "NOME", ""},
        {"", "", ""},
    };
    for (auto& c : casos) {
        EXPECT_EQ(NomeTitularDeCN(c.cn), c.nome) << c.cn;
        EXPECT_EQ(DocumentoDeCN(c.cn), c.documento) << c.cn;
    }
    EXPECT_EQ(NomeEmissorDeCN("AC Teste NvReinf RFB v5"), "AC Teste NvReinf");
    EXPECT_EQ(NomeEmissorDeCN("AC SERASA RFB v5"), "AC SERASA");
    EXPECT_EQ(NomeEmissorDeCN(" AC Raiz, Teste "), "AC Raiz");
    EXPECT_EQ(NomeEmissorDeCN("AC Raiz Teste NvReinf"), "AC Raiz Teste NvReinf");
}

TEST(Base64, ConfereComOpenSSL) {
    using nv::teste_pki::Aspas;
    using nv::teste_pki::Executar;
    for (std::string dados :
         {std::string(""), std::string("f"), std::string("fo"), std::string("foo"),
          std::string("foob"), std::string("\x00\xff\xfe\x80", 4), std::string(1000, '\x9c')}) {
        const std::string arquivo = nv::teste_pki::PastaTemporaria("base64") + "/dados";
        nv::teste_pki::GravarArquivo(arquivo, dados);
        auto o = Executar("openssl base64 -A -in " + Aspas(arquivo));
        EXPECT_EQ(CodificarBase64(dados), o.texto);
        EXPECT_EQ(DecodificarBase64(o.texto), dados);
    }
}

TEST(Base64, EntradasRecusadas) {
    EXPECT_EQ(DecodificarBase64("Zm9v\r\nYmFy"), "foobar");  // line breaks are ignored
    for (const char* ruim : {"Zm9", "Zm9v!", "Z===", "Zm=v", "Zm9v====", "=m9v", "Zg==Zg=="})
        EXPECT_FALSE(DecodificarBase64(ruim).has_value()) << ruim;
}
