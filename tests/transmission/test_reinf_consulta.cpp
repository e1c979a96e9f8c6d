// The receipt-consultation request: the consultar document of the 1.x layouts, with its
// alerts, and the query path of the 2.x layouts, per event kind.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_ret_apoio.h"
#include "transmission/ReinfConsulta.h"

using namespace nv;
using namespace nvteste;
using T = TTipoEventoReinf;

namespace {

// Checks the two forms in which a receipt query can be asked: the XML document built by
// GerarConsulta and the URL path built by AcrescentarCaminho. Preencher loads a request with one
// fixed set of values, so what differs between event kinds is which fields come out and in what
// order. GerarConsulta leaves its text and its alerts in the request's Gerador and returns false
// when there are alerts. AcrescentarCaminho appends to the string it is given and needs no earlier
// GerarConsulta call. The expected texts are put together from Campo and the constants below.
const std::string kDeclaracoes =
    " xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"  "
    "xmlns:v1=\"http://sped.fazenda.gov.br/\"";

// Fills every field whatever the kind, so a field showing up in the wrong request breaks an exact
// comparison. The length of nrInsc selects the contributor type: 11 digits (CPF) give tpInsc 2, 14
// digits (CNPJ) give tpInsc 1 and a cut to the root.
void Preencher(TReinfConsulta& c, T tipo, const std::string& nrInsc) {
    c.Declaracoes = kDeclaracoes;
    c.TipoEvento = tipo;
    c.nrInsc = nrInsc;
    c.nrInscEstab = "12345678000195";
    c.perApur = "2018-05";
    c.cnpjPrestador = "98765432000198";
    c.nrInscTomador = "11222333000144";
    c.dtApur = TDataHora::Data(2018, 5, 20);
    c.nrInscBenef = "12345678909";
    c.cnpjFont = "55666777000188";
}

// Does no XML escaping, which is enough for digits and dashes. An empty value would give an open
// and a close tag, while the generator writes the short form, so tests of empty fields spell out
// "<v1:perApur/>" themselves.
std::string Campo(const std::string& tag, const std::string& valor) {
    return "<v1:" + tag + ">" + valor + "</v1:" + tag + ">";
}

// What follows the common three fields, for a contributor identified by a CPF.
struct TCasoGerar {
    T tipo;
    // Also used as the suffix of the test name, so it must be unique among the cases.
    std::string codigo;
    // Everything between the nrInsc element and the closing tag, in document order; empty when the
    // kind adds nothing.
    std::string resto;
};

const std::string kPer = Campo("perApur", "2018-05");
const std::string kEstab = Campo("nrInscEstab", "12345678000195");

class GerarConsulta : public ::testing::TestWithParam<TCasoGerar> {};

TEST_P(GerarConsulta, DocumentoPorTipoDeEvento) {
    const TCasoGerar& c = GetParam();
    TReinfConsulta r;
    // A CPF meets the 11-character minimum of nrInsc, so these cases can expect no alert and a
    // true result.
    Preencher(r, c.tipo, "12345678909");
    EXPECT_TRUE(r.GerarConsulta()) << ::testing::PrintToString(r.Gerador.ListaDeAlertas);
    // The declarations are copied verbatim, extra spaces included. The root element has no prefix,
    // while its children carry v1, and nothing separates the elements.
    const std::string esperado = "<consultar " + kDeclaracoes + ">" +
                                 Campo("tipoEvento", c.codigo) + Campo("tpInsc", "2") +
                                 Campo("nrInsc", "12345678909") + c.resto + "</consultar>";
    EXPECT_EQ(r.Gerador.ArquivoFormatoXML, esperado);
    EXPECT_EQ(r.Gerador.Prefixo, "");

    // Well-formed, with the v1 prefix bound by the declarations.
    TPastaTemp pasta;
    GravarArquivo(pasta.Caminho() / "c.xml", r.Gerador.ArquivoFormatoXML);
    // The quotes keep a temporary path with spaces in one shell argument. No schema is given, so
    // only the XML syntax is judged.
    const auto s =
        Executar("xmllint --noout --nonet '" + (pasta.Caminho() / "c.xml").string() + "'");
    // rc is the raw status from pclose, not the plain exit code: a missing xmllint (shell exit
    // 127) shows up as 32512 on Linux, and a failed popen as -1.
    EXPECT_EQ(s.rc, 0) << s.texto;
}

// Kinds with an empty remainder prove that the filled fields are left out, even for R-4010 and
// R-4099, whose 2.x paths do carry a period.
INSTANTIATE_TEST_SUITE_P(
    Tipos, GerarConsulta,
    ::testing::Values(TCasoGerar{T::teR1000, "1000", ""}, TCasoGerar{T::teR1070, "1070", ""},
                      TCasoGerar{T::teR2098, "2098", kPer}, TCasoGerar{T::teR2099, "2099", kPer},
                      TCasoGerar{T::teR2010, "2010",
                                 kPer + Campo("tpInscEstab", "1") + kEstab +
                                     Campo("cnpjPrestador", "98765432000198")},
                      TCasoGerar{T::teR2020, "2020",
                                 kPer + Campo("nrInscEstabPrest", "12345678000195") +
                                     Campo("tpInscTomador", "1") +
                                     Campo("nrInscTomador", "11222333000144")},
                      TCasoGerar{T::teR2030, "2030", kPer + kEstab},
                      TCasoGerar{T::teR2040, "2040", kPer + kEstab},
                      TCasoGerar{T::teR2050, "2050", kPer + kEstab},
                      TCasoGerar{T::teR2060, "2060", kPer + Campo("tpInscEstab", "1") + kEstab},
                      TCasoGerar{T::teR3010, "3010", Campo("dtApur", "2018-05-20") + kEstab},
                      TCasoGerar{T::teR2070, "2070", ""}, TCasoGerar{T::teR9000, "9000", ""},
                      TCasoGerar{T::teR4010, "4010", ""}, TCasoGerar{T::teR4099, "4099", ""}),
    [](const ::testing::TestParamInfo<TCasoGerar>& p) { return "R" + p.param.codigo; });

// A CNPJ is cut to its 8-digit root, which is below the field's minimum of 11: the
// request is still written, and the alert makes the result false.
TEST(GerarConsultaAlertas, RaizDoCnpjGeraAlertaEFalso) {
    TReinfConsulta r;
    Preencher(r, T::teR2099, "12345678000195");
    EXPECT_FALSE(r.GerarConsulta());
    EXPECT_EQ(r.tpInsc, "1");
    EXPECT_EQ(r.nrInsc, "12345678");
    // nrInsc is overwritten with the root, so the whole CNPJ survives only in nrInscAdq. It is set
    // here although R-2099 does not write it.
    EXPECT_EQ(r.nrInscAdq, "12345678000195");
    EXPECT_NE(r.Gerador.ArquivoFormatoXML.find(Campo("tpInsc", "1") + Campo("nrInsc", "12345678")),
              std::string::npos);
    // ASSERT rather than EXPECT, because the next check indexes the list.
    ASSERT_EQ(r.Gerador.ListaDeAlertas.size(), 1u);
    EXPECT_NE(r.Gerador.ListaDeAlertas[0].find(
                  "ID:C05/v1:nrInsc(XXX) - Tamanho menor que o mínimo permitido [12345678]."),
              std::string::npos)
        << r.Gerador.ListaDeAlertas[0];
}

TEST(GerarConsultaAlertas, R2055ComCnpjECpf) {
    TReinfConsulta cnpj;
    Preencher(cnpj, T::teR2055, "12345678000195");
    // Twelve digits give producer type 2, unlike the establishment and the service taker, where
    // the same length gives 4.
    cnpj.nrInscEstab = "123456789012";  // a CAEPF-sized producer
    // False because of the 8-digit contributor root, not because of the producer.
    EXPECT_FALSE(cnpj.GerarConsulta());
    EXPECT_NE(cnpj.Gerador.ArquivoFormatoXML.find(
                  kPer + Campo("tpInscAdq", "1") + Campo("nrInscAdq", "12345678000195") +
                  Campo("tpInscProd", "2") + Campo("nrInscProd", "123456789012") + "</consultar>"),
              std::string::npos)
        << cnpj.Gerador.ArquivoFormatoXML;

    // With a CPF there is no whole CNPJ to copy: nrInscAdq is empty and required.
    TReinfConsulta cpf;
    Preencher(cpf, T::teR2055, "12345678909");
    EXPECT_FALSE(cpf.GerarConsulta());
    EXPECT_NE(cpf.Gerador.ArquivoFormatoXML.find(Campo("tpInscAdq", "2") + "<v1:nrInscAdq/>"),
              std::string::npos)
        << cpf.Gerador.ArquivoFormatoXML;
    // A single alert shows that the CPF itself passed and only nrInscAdq was refused.
    ASSERT_EQ(cpf.Gerador.ListaDeAlertas.size(), 1u);
    EXPECT_NE(cpf.Gerador.ListaDeAlertas[0].find("nrInscAdq(XXX) - Nenhum valor informado."),
              std::string::npos);
}

TEST(GerarConsultaAlertas, CamposFaltandoOuLongosDemais) {
    TReinfConsulta r;
    // The CPF raises no alert of its own, so the two counted below come from the two fields
    // changed here.
    Preencher(r, T::teR2010, "12345678909");
    r.perApur = "";
    // One over the limit: the 14-digit value in the table of kinds passes without an alert.
    r.cnpjPrestador = "123456789012345";  // 15 characters
    EXPECT_FALSE(r.GerarConsulta());
    // Alerts are listed in the order the fields are written, perApur before cnpjPrestador.
    ASSERT_EQ(r.Gerador.ListaDeAlertas.size(), 2u);
    EXPECT_NE(r.Gerador.ListaDeAlertas[0].find("C06/v1:perApur(XXX) - Nenhum valor informado."),
              std::string::npos);
    EXPECT_NE(r.Gerador.ListaDeAlertas[1].find(
                  "C09/v1:cnpjPrestador(XXX) - Tamanho maior que o máximo permitido "
                  "[123456789012345]."),
              std::string::npos);
    // Written all the same.
    EXPECT_NE(r.Gerador.ArquivoFormatoXML.find("<v1:perApur/>"), std::string::npos);
    EXPECT_NE(r.Gerador.ArquivoFormatoXML.find(Campo("cnpjPrestador", "123456789012345")),
              std::string::npos);
}

// The verdict and the document are about the last request only.
TEST(GerarConsultaAlertas, SegundoPedidoNaoHerdaOPrimeiro) {
    TReinfConsulta r;
    Preencher(r, T::teR2055, "12345678909");
    EXPECT_FALSE(r.GerarConsulta());
    // Only the kind changes; the object, with the alert and text of its first request, is used
    // again.
    r.TipoEvento = T::teR1000;
    EXPECT_TRUE(r.GerarConsulta());
    EXPECT_TRUE(r.Gerador.ListaDeAlertas.empty());
    EXPECT_EQ(r.Gerador.ArquivoFormatoXML.find("nrInscAdq"), std::string::npos);
    // rfind with position 0 is a starts-with test. Together with the missing nrInscAdq it shows
    // that the text was replaced and not appended to.
    EXPECT_EQ(r.Gerador.ArquivoFormatoXML.rfind("<consultar ", 0), 0u);
}

TEST(GerarConsultaAlertas, TiposDeInscricaoDoEstabelecimentoEDoTomador) {
    TReinfConsulta r;
    Preencher(r, T::teR2020, "12345678909");
    r.nrInscEstab = "123456789012";
    r.nrInscTomador = "123456789012";
    // The result is ignored because only the derived type fields matter here. They are computed
    // even when the kind does not write them, as with tpInscProd in an R-2020.
    r.GerarConsulta();
    EXPECT_EQ(r.tpInsc, "2");
    EXPECT_EQ(r.tpInscEstab, "4");
    EXPECT_EQ(r.tpInscTomador, "4");
    // Derived from the same 12-digit nrInscEstab that gives tpInscEstab 4.
    EXPECT_EQ(r.tpInscProd, "2");
    EXPECT_EQ(r.nrInscAdq, "");
    EXPECT_NE(r.Gerador.ArquivoFormatoXML.find(Campo("tpInscTomador", "4")), std::string::npos);
}

// ---------------------------------------------------------------------------------
// 2.x query paths.

TEST(AcrescentarCaminho, CaminhoPorTipoDeEvento) {
    const std::string base = "https://pre-reinf.exemplo/consulta/reciboevento";
    const std::string c = "/1/12345678";
    const std::string p = c + "/2018-05";
    const std::string e = "/1/12345678000195";
    // The pieces join in order: R-2010 gives
    // /R2010/1/12345678/2018-05/1/12345678000195/98765432000198, that is contributor, period,
    // establishment, provider. A new kind needs a row here, or the size check below fails.
    const std::map<T, std::string> esperado = {
        {T::teR1000, "/R1000" + c},
        {T::teR1070, "/R1070" + c},
        {T::teR1050, "/R1050" + c},
        {T::teR2098, "/R2098" + p},
        {T::teR2099, "/R2099" + p},
        {T::teR4099, "/R4099" + p},
        {T::teR2010, "/R2010" + p + e + "/98765432000198"},
        {T::teR2020, "/R2020" + p + "/12345678000195/1/11222333000144"},
        {T::teR2030, "/R2030" + p + e},
        {T::teR2040, "/R2040" + p + e},
        {T::teR2050, "/R2050" + p + e},
        {T::teR2060, "/R2060" + p + e},
        {T::teR4040, "/R4040" + p + e},
        {T::teR2055, "/R2055" + p + "/1/12345678000195/1/12345678000195"},
        {T::teR3010, "/R3010" + c + "/2018-05-20/12345678000195"},
        {T::teR4010, "/R4010" + p + e + "/12345678909"},
        {T::teR4020, "/R4020" + p + e + "/12345678909"},
        {T::teR4080, "/R4080" + p + e + "/55666777000188"},
        {T::teR2070, "/R2070"},
        {T::teR9000, "/R9000"},
        {T::teR5001, "/R5001"},
        {T::teR5011, "/R5011"},
        {T::teR9001, "/R9001"},
        {T::teR9005, "/R9005"},
        {T::teR9011, "/R9011"},
        {T::teR9015, "/R9015"},
    };
    // Every kind of the code table has its expected path.
    EXPECT_EQ(esperado.size(), CodigosReinf<T>::codigos.size());
    for (const auto& [tipo, caminho] : esperado) {
        // A fresh request for each kind, so nothing derived for one kind reaches the next.
        TReinfConsulta r;
        Preencher(r, tipo, "12345678000195");
        std::string url = base;
        r.AcrescentarCaminho(url);
        EXPECT_EQ(url, base + caminho) << CodigoReinf(tipo);
    }
}

TEST(AcrescentarCaminho, SemBeneficiarioEComCpf) {
    for (T tipo : {T::teR4010, T::teR4020}) {
        TReinfConsulta r;
        Preencher(r, tipo, "12345678909");
        r.nrInscBenef = "";
        r.nrInscEstab = "123456789012";
        std::string url = "u";
        r.AcrescentarCaminho(url);
        const std::string cod = tipo == T::teR4010 ? "R4010" : "R4020";
        // Without a beneficiary the layout changes as well as the length: a fixed segment follows
        // the event code and no beneficiary segment ends the path. The CPF goes in whole, and the
        // 12-digit establishment gets type 4.
        EXPECT_EQ(url, "u/" + cod + "/semCpfBeneficiario/2/12345678909/2018-05/4/123456789012");
    }
}

// Field values become path segments: anything that could change the resource asked for
// is percent-encoded.
TEST(AcrescentarCaminho, SegmentosSaoCodificados) {
    TReinfConsulta r;
    Preencher(r, T::teR2099, "12345678000195");
    // Holds a path separator, the query and fragment marks, a space and a bare percent sign. The
    // space must become %20, not a plus sign, and the percent sign is encoded once, to %25.
    r.perApur = "2018/05?x=1#a b%";
    std::string url = "u";
    r.AcrescentarCaminho(url);
    EXPECT_EQ(url, "u/R2099/1/12345678/2018%2F05%3Fx%3D1%23a%20b%25");
}

TEST(AcrescentarCaminho, DepoisDeGerarConsultaOMesmoResultado) {
    TReinfConsulta a, b;
    Preencher(a, T::teR2010, "12345678000195");
    Preencher(b, T::teR2010, "12345678000195");
    // Cuts a.nrInsc to 12345678 before the path is built. The path must still treat that root as a
    // CNPJ of type 1, as it does for b, which starts from the 14 digits.
    a.GerarConsulta();
    std::string ua = "u", ub = "u";
    a.AcrescentarCaminho(ua);
    b.AcrescentarCaminho(ub);
    EXPECT_EQ(ua, ub);
}

}  // namespace
