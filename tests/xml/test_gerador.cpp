/*
 * Pins down the XML writer TGerador and the text helpers TratarTextoXML and ContarCaracteres by
 * comparing their results with exact expected strings. The table-driven field tests go through
 * Escrever, which gives each row a new writer, so no state passes between rows. The other tests
 * keep one writer through several calls, because the output buffer, alert list, chain of open
 * groups and indentation level build up inside it and the order of calls shows in the result. The
 * last two tests hand whole documents to the external xmllint program and skip themselves when it
 * is not installed.
 */
#include "xml/Gerador.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include <unistd.h>

using namespace nv;
using T = TTipoCampoXML;

namespace {

// Builds a std::string before the conversion, so a row holds its own text and not a pointer to a
// literal.
TValor Txt(const char* s) {
    return std::string(s);
}
// Fixes the kind of a numeric row: Int(42) carries an int64_t, while a bare 3.0 in the table
// carries a double. The 64-bit parameter is also what lets 5000000000 through intact.
TValor Int(int64_t i) {
    return i;
}

// One table row, filled by position, so the order of the fields must match the rows. The two
// options come last because they have defaults and most rows can leave them out.
struct CasoCampo {
    const char* nome;
    T tipo;
    TValor valor;
    // Passed to GravarCampo in this order. In the tables, occurrence 0 drops an empty value, 1
    // writes it as an empty element or a zero, 2 drops it as 0 does, and -1 writes nothing and
    // raises no alert.
    int16_t min, max, ocorrencia;
    std::string esperado;                // exact output
    std::vector<std::string> mensagens;  // alert messages, in order
    char decimal = '.';
    // A row that sets this must also spell out the decimal character, even when it is the default
    // point, since the fields are filled by position.
    bool suprimir = false;
};

// Writes one field named t with a new writer and returns the whole buffer, so the expected string
// is the element alone. The alerts come back through the second parameter.
std::string Escrever(const CasoCampo& c, std::vector<std::string>& alertas) {
    TGerador g;
    // With only %MSG% in the format, an alert is reduced to its message and the rows need not
    // repeat the tag, id and group chain.
    g.Opcoes.FormatoAlerta = "%MSG%";
    g.Opcoes.DecimalChar = c.decimal;
    g.Opcoes.SuprimirDecimais = c.suprimir;
    g.GravarCampo(c.tipo, "", "t", c.min, c.max, c.ocorrencia, c.valor);
    // Assignment replaces whatever the caller's vector held, so alerts from an earlier call cannot
    // leak into this result.
    alertas = g.ListaDeAlertas;
    return g.ArquivoFormatoXML;
}

// The two size messages are followed in the alert by the original value in brackets, which is why
// rows append a suffix such as " [abcde]". kNenhum and Casas stand without one.
const std::string kMenor = "Tamanho menor que o mínimo permitido";
const std::string kMaior = "Tamanho maior que o máximo permitido";
const std::string kNenhum = "Nenhum valor informado";
// Expected when a decimal value has more places than its type keeps: 0.125 written with two places
// gives Casas(2). The value is still written, rounded.
std::string Casas(int n) {
    return "Numero máximo de casas decimais permitidas " + std::to_string(n);
}

}  // namespace

// Covers each field type with ordinary values. An alert never holds back the output here: text
// that is too long is written whole, and the alert is the only sign of it.
TEST(Gerador, CampoPorTipo) {
    // Has no time of day, so the two rows that write it as an hour treat it as empty: nothing when
    // optional, an empty element with an alert when required.
    const TDataHora dia = TDataHora::Data(2024, 2, 9);
    const TDataHora momento{2024, 2, 9, 7, 5, 3};
    // The day 1899-12-30 counts as no date. The date-and-time row therefore writes nothing for it,
    // while the hour row writes 07:05:03.
    const TDataHora soHora{1899, 12, 30, 7, 5, 3};
    // For decimals both limits grow by one. With maximum 5 the limit is 6, so 1234.50 (7
    // characters) raises an alert; with maximum 6 it fits. Minimum 4 becomes 5, so 0.50 is padded
    // to 00.50. When decimals are suppressed the limits do not grow: 12.50 has 5 characters and
    // exceeds 4. Rounding follows the decimal digits a reader sees and not the binary value: 1.005
    // gives 1.01, and 0.1 + 0.2 counts as 0.3, so it raises no alert.
    const CasoCampo casos[] = {
        // text
        {"texto aparado", T::tcxTexto, Txt("  abc  "), 1, 10, 1, "<t>abc</t>", {}},
        {"texto vazio obrigatorio", T::tcxTexto, Txt(""), 1, 10, 1, "<t/>", {kNenhum}},
        {"texto vazio obrigatorio min 0", T::tcxTexto, Txt("  "), 0, 10, 1, "<t/>", {}},
        {"texto nulo opcional", T::tcxTexto, TValor{}, 1, 10, 0, "", {}},
        {"texto curto", T::tcxTexto, Txt("abcde"), 8, 10, 1, "<t>abcde</t>", {kMenor + " [abcde]"}},
        {"texto longo escrito inteiro",
         T::tcxTexto,
         Txt("abcdefghijkl"),
         1,
         10,
         0,
         "<t>abcdefghijkl</t>",
         {kMaior + " [abcdefghijkl]"}},
        {"tamanho em caracteres", T::tcxTexto, Txt("Ação"), 4, 4, 1, "<t>Acao</t>", {}},
        {"sufixo com o valor original",
         T::tcxTexto,
         Txt(" ab "),
         3,
         10,
         1,
         "<t>ab</t>",
         {kMenor + " [ ab ]"}},
        {"ocorrencia 2 vazia", T::tcxTexto, Txt(""), 1, 10, 2, "", {}},
        {"ocorrencia 2 preenchida", T::tcxTexto, Txt("x"), 1, 10, 2, "<t>x</t>", {}},
        {"texto de numero", T::tcxTexto, 12.5, 1, 10, 1, "<t>12.5</t>", {}},
        {"texto bruto nao aparado",
         T::tcxTextoBruto,
         Txt(" ab "),
         1,
         3,
         1,
         "<t>ab</t>",
         {kMaior + " [ ab ]"}},
        {"texto com zeros", T::tcxTextoZeros, Txt(" 12 "), 5, 5, 1, "<t>00012</t>", {}},
        {"texto com zeros vazio", T::tcxTextoZeros, Txt(""), 5, 5, 0, "", {}},
        // integers
        {"inteiro", T::tcxInteiro, Int(42), 1, 5, 1, "<t>42</t>", {}},
        {"inteiro com zeros", T::tcxInteiro, Int(7), 3, 3, 1, "<t>007</t>", {}},
        {"inteiro negativo com zeros", T::tcxInteiro, Int(-5), 3, 3, 1, "<t>-05</t>", {}},
        {"inteiro de texto", T::tcxInteiro, Txt(" 12 "), 1, 5, 1, "<t>12</t>", {}},
        {"inteiro de double inteiro", T::tcxInteiro, 3.0, 1, 5, 1, "<t>3</t>", {}},
        {"inteiro invalido opcional", T::tcxInteiro, Txt("abc"), 1, 5, 0, "", {}},
        {"inteiro invalido obrigatorio", T::tcxInteiro, Txt("abc"), 3, 5, 1, "<t>000</t>", {}},
        {"inteiro fracionario nao converte", T::tcxInteiro, 3.7, 1, 5, 1, "<t>0</t>", {}},
        {"inteiro zero opcional", T::tcxInteiro, Int(0), 1, 5, 0, "", {}},
        {"inteiro zero obrigatorio", T::tcxInteiro, Int(0), 1, 5, 1, "<t>0</t>", {}},
        {"inteiro fora de 32 bits", T::tcxInteiro, Int(5000000000), 1, 10, 1, "<t>0</t>", {}},
        {"inteiro 64", T::tcxInteiro64, Int(5000000000), 1, 10, 1, "<t>5000000000</t>", {}},
        {"inteiro 64 de texto",
         T::tcxInteiro64,
         Txt("-9000000000"),
         1,
         11,
         1,
         "<t>-9000000000</t>",
         {}},
        {"inteiro longo demais",
         T::tcxInteiro,
         Int(123456),
         1,
         5,
         1,
         "<t>123456</t>",
         {kMaior + " [123456]"}},
        // dates and times
        {"data", T::tcxData, dia, 10, 10, 1, "<t>2024-02-09</t>", {}},
        {"data de texto", T::tcxData, Txt("2024-02-09"), 10, 10, 1, "<t>2024-02-09</t>", {}},
        {"data zero obrigatoria", T::tcxData, TDataHora::Zero(), 10, 10, 1, "<t/>", {kNenhum}},
        {"data zero opcional", T::tcxData, TDataHora::Zero(), 10, 10, 0, "", {}},
        {"data invalida em texto", T::tcxData, Txt("31/02/2024"), 10, 10, 0, "", {}},
        {"data e hora", T::tcxDataHora, momento, 19, 19, 1, "<t>2024-02-09T07:05:03</t>", {}},
        {"data e hora sem data", T::tcxDataHora, soHora, 19, 19, 0, "", {}},
        {"data compacta", T::tcxDataCompacta, dia, 8, 8, 1, "<t>20240209</t>", {}},
        {"data e hora compacta",
         T::tcxDataHoraCompacta,
         momento,
         14,
         14,
         1,
         "<t>20240209070503</t>",
         {}},
        {"data BR", T::tcxDataBR, dia, 10, 10, 1, "<t>09/02/2024</t>", {}},
        {"hora", T::tcxHora, soHora, 8, 8, 1, "<t>07:05:03</t>", {}},
        {"hora de texto", T::tcxHora, Txt("13:45:00"), 8, 8, 1, "<t>13:45:00</t>", {}},
        {"hora compacta", T::tcxHoraCompacta, momento, 6, 6, 1, "<t>070503</t>", {}},
        {"hora zero opcional", T::tcxHora, dia, 8, 8, 0, "", {}},
        {"hora zero obrigatoria", T::tcxHora, dia, 8, 8, 1, "<t/>", {kNenhum}},
        // digits
        {"digitos", T::tcxDigitos, Txt(" 01234 "), 1, 5, 1, "<t>01234</t>", {}},
        {"digitos invalidos",
         T::tcxDigitos,
         Txt("12a4"),
         1,
         5,
         1,
         "<t>12a4</t>",
         {"Conteúdo inválido"}},
        {"digitos vazios", T::tcxDigitos, Txt(""), 1, 5, 1, "<t/>", {"Conteúdo inválido", kNenhum}},
        // decimals: sizes grow by one for the separator
        {"dec2 virgula", T::tcxDec2, 1234.5, 1, 14, 1, "<t>1234,50</t>", {}, ','},
        {"dec2 de texto com virgula",
         T::tcxDec2,
         Txt("1234,5"),
         1,
         14,
         1,
         "<t>1234,50</t>",
         {},
         ','},
        {"dec2 cabe no maximo crescido", T::tcxDec2, 1234.5, 1, 6, 1, "<t>1234.50</t>", {}},
        {"dec2 passa do maximo crescido",
         T::tcxDec2,
         1234.5,
         1,
         5,
         1,
         "<t>1234.50</t>",
         {kMaior + " [1234.5]"}},
        {"dec2 15 caracteres", T::tcxDec2, 123456789012.34, 1, 14, 1, "<t>123456789012.34</t>", {}},
        {"dec2 16 caracteres",
         T::tcxDec2,
         1234567890123.45,
         1,
         14,
         1,
         "<t>1234567890123.45</t>",
         {kMaior + " [1234567890123.45]"}},
        {"dec2 minimo crescido preenche", T::tcxDec2, 0.5, 4, 14, 1, "<t>00.50</t>", {}},
        {"dec2 meio para cima", T::tcxDec2, 0.125, 1, 14, 1, "<t>0.13</t>", {Casas(2)}},
        {"dec2 1,005", T::tcxDec2, 1.005, 1, 14, 1, "<t>1.01</t>", {Casas(2)}},
        {"dec2 2,675", T::tcxDec2, 2.675, 1, 14, 1, "<t>2.68</t>", {Casas(2)}},
        {"dec2 negativo longe do zero", T::tcxDec2, -1.005, 1, 14, 1, "<t>-1.01</t>", {Casas(2)}},
        {"dec2 abaixo da metade", T::tcxDec2, 1.0049, 1, 14, 1, "<t>1.00</t>", {Casas(2)}},
        {"dec2 vai um", T::tcxDec2, 999.995, 1, 14, 1, "<t>1000.00</t>", {Casas(2)}},
        {"dec2 soma binaria", T::tcxDec2, 0.1 + 0.2, 1, 14, 1, "<t>0.30</t>", {}},
        {"dec2 arredonda para zero sem sinal",
         T::tcxDec2,
         -0.001,
         1,
         14,
         1,
         "<t>0.00</t>",
         {Casas(2)}},
        {"dec2 zero opcional", T::tcxDec2, 0.0, 1, 14, 0, "", {}},
        {"dec2 zero obrigatorio", T::tcxDec2, 0.0, 1, 14, 1, "<t>0,00</t>", {}, ','},
        {"dec2 invalido vira 0.00", T::tcxDec2, Txt("abc"), 1, 14, 1, "<t>0.00</t>", {}, ','},
        {"dec2 nulo opcional", T::tcxDec2, TValor{}, 1, 14, 0, "", {}},
        {"dec2 de inteiro", T::tcxDec2, Int(1234), 1, 14, 1, "<t>1234.00</t>", {}},
        {"dec1", T::tcxDec1, 1.25, 1, 14, 1, "<t>1.3</t>", {Casas(1)}},
        {"dec3", T::tcxDec3, 1.0005, 1, 14, 1, "<t>1.001</t>", {Casas(3)}},
        {"dec4", T::tcxDec4, 2.5, 1, 14, 1, "<t>2.5000</t>", {}},
        {"dec5", T::tcxDec5, 0.000015, 1, 14, 1, "<t>0.00002</t>", {Casas(5)}},
        {"dec6", T::tcxDec6, 3.0, 1, 14, 1, "<t>3.000000</t>", {}},
        {"dec8", T::tcxDec8, 0.123456789, 1, 14, 1, "<t>0.12345679</t>", {Casas(8)}},
        {"dec10", T::tcxDec10, 0.1, 1, 14, 1, "<t>0.1000000000</t>", {}},
        {"suprimir decimais inteiro", T::tcxDec2, 12.0, 1, 2, 1, "<t>12</t>", {}, '.', true},
        {"suprimir decimais fracao",
         T::tcxDec2,
         12.5,
         1,
         4,
         1,
         "<t>12.50</t>",
         {kMaior + " [12.5]"},
         '.',
         true},
        {"suprimir decimais invalido", T::tcxDec2, Txt("x"), 1, 4, 1, "<t>0</t>", {}, '.', true},
        // the rest
        {"logico", T::tcxLogico, true, 4, 5, 1, "<t>true</t>", {}},
        {"logico falso nunca vazio", T::tcxLogico, false, 4, 5, 0, "<t>false</t>", {}},
        {"logico de texto", T::tcxLogico, Txt("S"), 4, 5, 0, "<t>true</t>", {}},
        {"reservado", T::tcxReservado, Txt("ignorado"), 0, 5, 0, "<t></t>", {}},
        // a negative occurrence does nothing, however bad the value
        {"ocorrencia negativa", T::tcxTexto, Txt(""), 5, 1, -1, "", {}},
        {"ocorrencia negativa digitos", T::tcxDigitos, Txt("x"), 5, 1, -1, "", {}},
    };
    // EXPECT lets the loop go on after a failed row, and the name printed with the failure tells
    // which row it was.
    for (const auto& c : casos) {
        std::vector<std::string> alertas;
        // This call also fills alertas, so it has to come before the comparison of the messages.
        EXPECT_EQ(Escrever(c, alertas), c.esperado) << c.nome;
        EXPECT_EQ(alertas, c.mensagens) << c.nome;
    }
}

// Values outside the normal range must still give a result. What cannot be converted becomes zero
// with no alert: NaN, infinity and 9.3e18, which is above the int64_t maximum of about 9.22e18. A
// date with impossible parts is formatted part by part, so year -5, month 99 and day -1 give
// -005-99--1. An unknown field type is handled as text.
TEST(Gerador, ValoresExtremosNaoQuebram) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const CasoCampo casos[] = {
        {"nan", T::tcxDec2, nan, 1, 14, 1, "<t>0.00</t>", {}},
        {"infinito", T::tcxDec2, -inf, 1, 14, 1, "<t>0.00</t>", {}},
        {"subnormal", T::tcxDec10, 5e-324, 1, 14, 1, "<t>0.0000000000</t>", {}},
        {"enorme", T::tcxDec1, 1e20, 1, 30, 1, "<t>100000000000000000000.0</t>", {}},
        {"int64 minimo",
         T::tcxInteiro64,
         Int(std::numeric_limits<int64_t>::min()),
         1,
         20,
         1,
         "<t>-9223372036854775808</t>",
         {}},
        {"double alem de int64", T::tcxInteiro64, 9.3e18, 1, 20, 1, "<t>0</t>", {}},
        {"texto alem de int64",
         T::tcxInteiro64,
         Txt("99999999999999999999"),
         1,
         20,
         1,
         "<t>0</t>",
         {}},
        {"data absurda", T::tcxData, TDataHora{-5, 99, -1}, 1, 20, 1, "<t>-005-99--1</t>", {}},
        {"data de numero", T::tcxData, 45000.0, 10, 10, 0, "", {}},
        {"logico nulo", T::tcxLogico, TValor{}, 1, 5, 1, "<t>false</t>", {}},
        {"tipo desconhecido como texto", static_cast<T>(99), Txt("x"), 1, 5, 1, "<t>x</t>", {}},
        {"minimo e maximo negativos",
         T::tcxTexto,
         Txt("x"),
         -5,
         -5,
         1,
         "<t>x</t>",
         {kMaior + " [x]"}},
    };
    for (const auto& c : casos) {
        std::vector<std::string> alertas;
        EXPECT_EQ(Escrever(c, alertas), c.esperado) << c.nome;
        EXPECT_EQ(alertas, c.mensagens) << c.nome;
    }
    // the largest sizes a caller can give do not overflow the grown ones
    TGerador g;
    // Both limits are 32767 and grow to 32768, one more than int16_t can hold, so the sum has to
    // be made in a wider type.
    g.GravarCampo(T::tcxDec2, "", "t", INT16_MAX, INT16_MAX, 1, 1.5);
    // 1.50 is padded with zeros to the grown minimum of 32768 characters, and the tags <t> and
    // </t> add the other 7.
    EXPECT_EQ(g.ArquivoFormatoXML.size(), 32768u + 7u);
    // The padded text is exactly as long as the grown maximum, so neither size message is due.
    EXPECT_TRUE(g.ListaDeAlertas.empty());
}

// One writer takes four fields in a row, which also shows that an option changed between calls
// affects only what is written afterwards.
TEST(Gerador, FormasDoElementoVazioEAtributo) {
    TGerador g;
    // The attribute text is trimmed and set off from the tag name by one space, so blanks around
    // it do not reach the output.
    g.GravarCampo(T::tcxTexto, "", "a", 0, 5, 1, Txt(""), "", true, "  moeda=\"BRL\"  ");
    g.GravarCampo(T::tcxTexto, "", "b", 0, 5, 1, Txt("x"), "", true, "moeda=\"BRL\"");
    // From here on an empty element gets an opening and a closing tag in place of the short form;
    // the attribute then goes in the opening tag.
    g.Opcoes.TagVaziaNoFormatoResumido = false;
    g.GravarCampo(T::tcxTexto, "", "c", 0, 5, 1, Txt(""));
    g.GravarCampo(T::tcxTexto, "", "d", 0, 5, 1, Txt(""), "", true, "n=\"1\"");
    EXPECT_EQ(g.ArquivoFormatoXML,
              "<a moeda=\"BRL\"/><b moeda=\"BRL\">x</b><c></c><d n=\"1\"></d>");
}

// With the flag off nothing is escaped, folded or collapsed: markup, accents and the double space
// come out unchanged. A caller who uses it must supply text that is already valid XML content.
TEST(Gerador, TratarTextoDesligadoEscreveOTextoComoVem) {
    TGerador g;
    g.GravarCampo(T::tcxTexto, "", "x", 0, 50, 1, Txt("<b>Ação  &</b>"), "", false);
    EXPECT_EQ(g.ArquivoFormatoXML, "<x><b>Ação  &</b></x>");
}

// Calls the text treatment directly, without a writer around it. Escaping is not idempotent:
// a&amp;b comes out as a&amp;amp;b, so text must be treated only once. The line break replacement
// goes in as it is, since <br> is not escaped, but text made only of blanks and breaks still gives
// nothing.
TEST(Gerador, TratamentoDeTexto) {
    struct Caso {
        std::string entrada, esperado;
        // Several rows turn off the collapsing of spaces, because it would hide how many a
        // sequence gives: the two bytes C0 AF yield two spaces, which collapse to one when this is
        // on.
        bool acentos = true, espacos = true;
        // Put in place of each line break. \r\n counts as a single break, and a lone \r or \n is
        // treated the same way.
        std::string quebra = "";
    } casos[] = {
        {"Ação & Cia", "Acao &amp; Cia"},
        {"<a href=\"x\">it's</a>", "&lt;a href=&quot;x&quot;&gt;it&#39;s&lt;/a&gt;"},
        {"a&amp;b", "a&amp;amp;b"},
        {"a  b     c", "a b c"},
        {"a  b     c", "a  b     c", true, false},
        {"linha1\r\nlinha2\rlinha3\nfim", "linha1linha2linha3fim"},
        {"linha1\r\nlinha2\rlinha3\nfim", "linha1\nlinha2\nlinha3\nfim", true, true, "\n"},
        {"linha1\r\nlinha2\n", "linha1;linha2;", true, true, ";"},
        {"\nabc", "<br>abc", true, true, "<br>"},
        // spaces collapse before line breaks go away
        {"a \n b", "a  b"},
        {" \t x \t ", "x"},
        {"a\tb", "a b"},
        {"   \r\n  ", ""},
        {"   \r\n  ", "", true, true, "<br>"},
        // code points without a folding become one space each; so does each invalid byte
        {"a€b", "a b"},
        {"a😀b", "a b"},
        {"aªb", "a b"},
        {"a\xFF"
         "b",
         "a b"},
        {"a\xC3"
         "b",
         "a b"},
        {"a\xC0\xAF"
         "b",
         "a b"},
        {"a\xC0\xAF"
         "b",
         "a  b", true, false},
        {"a\xED\xA0\x80"
         "b",
         "a   b", true, false},
        {"€\xFF", ""},
        // control characters XML does not allow
        {"a\bb\x01"
         "c",
         "a b c"},
        {"a\x7F"
         "b",
         "a b"},
        // without folding, UTF-8 passes through; what XML cannot hold still goes
        {"Ação € 😀", "Ação € 😀", false},
        {"a\x01"
         "b\tc\xFF"
         "d",
         "a b\tc d", false},
        {"Ä<", "Ä&lt;", false},
    };
    // The options are made anew for each row, so a row that gives only input and output runs with
    // folding and collapsing on.
    for (const auto& c : casos) {
        TGeradorOpcoes o;
        o.RetirarAcentos = c.acentos;
        o.RetirarEspacos = c.espacos;
        o.QuebraLinha = c.quebra;
        EXPECT_EQ(TratarTextoXML(c.entrada, o), c.esperado) << c.entrada;
    }
}

// Runs the whole range U+00C0 to U+00FF through the folding in one string, so a wrong or shifted
// entry shows up at its position.
TEST(Gerador, TabelaDeDobraCompleta) {
    std::string entrada;
    for (char32_t cp = 0xC0; cp <= 0xFF; ++cp) {
        // Encodes the code point as two UTF-8 bytes: the lead byte carries the upper bits, the
        // next one the low six. For 0xE7, 0xE7 >> 6 is 3 and gives C3, and the low bits 0x27 give
        // A7.
        entrada += static_cast<char>(0xC0 | (cp >> 6));
        entrada += static_cast<char>(0x80 | (cp & 0x3F));
    }
    // 192-198 A, 199 C, 200-203 E, 204-207 I, 208 D, 209 N, 210-214 O, 215 x, 216 0,
    // 217-220 U, 221 Y, 222 b, 223 B, then the same for the lower case with 247 /.
    std::string esperado = std::string(7, 'A') + "C" + std::string(4, 'E') + std::string(4, 'I') +
                           "DN" + std::string(5, 'O') + "x0" + std::string(4, 'U') + "YbB" +
                           std::string(7, 'a') + "c" + std::string(4, 'e') + std::string(4, 'i') +
                           "on" + std::string(5, 'o') + "/0" + std::string(4, 'u') + "yby";
    EXPECT_EQ(TratarTextoXML(entrada, TGeradorOpcoes{}), esperado);
    // The input is 128 bytes long, but the count is by code point, the same measure by which a
    // four-letter accented word meets a size of exactly 4.
    EXPECT_EQ(ContarCaracteres(entrada), 64u);
    // A byte that is not valid UTF-8 counts as one character. The literal is split because b is a
    // hex digit and would otherwise be read as part of the \xFE escape.
    EXPECT_EQ(ContarCaracteres("a\xFF\xFE"
                               "b"),
              4u);
}

// In validate-only mode fields go through the same checks and raise the same alerts, but leave the
// buffer alone.
TEST(Gerador, SomenteValidarRegistraAlertasSemEscrever) {
    TGerador g;
    g.Opcoes.SomenteValidar = true;
    g.Opcoes.FormatoAlerta = "%TAG%: %MSG%";
    // Groups are still written in this mode, so the buffer holds <grupo> before the first field.
    g.GravarGrupo("grupo");
    // A copy taken before the fields, to compare with the buffer after them.
    const std::string antes = g.ArquivoFormatoXML;
    g.GravarCampo(T::tcxTexto, "", "a", 1, 5, 1, Txt(""));
    g.GravarCampo(T::tcxTexto, "", "b", 1, 2, 1, Txt("abc"));
    // The one field with nothing wrong; it must leave no alert between those of b and d.
    g.GravarCampo(T::tcxTexto, "", "c", 1, 5, 1, Txt("ok"));
    g.GravarCampo(T::tcxDec2, "", "d", 1, 5, 1, 1.234);
    EXPECT_EQ(g.ArquivoFormatoXML, antes);
    EXPECT_EQ(g.ArquivoFormatoXML, "<grupo>");
    EXPECT_EQ(g.ListaDeAlertas, (std::vector<std::string>{
                                    "a: " + kNenhum, "b: " + kMaior + " [abc]", "d: " + Casas(2)}));
}

// Uses the default alert format, which puts the chain of open groups before the id, tag and
// description. The chain is read when the alert is raised, so the same writer gives different
// prefixes as groups open and close.
TEST(Gerador, AlertaComACadeiaDeGruposAbertos) {
    TGerador g;
    g.GravarGrupo("evtInfoContri id=\"ID1\"");
    g.GravarGrupo("ideContri");
    // The blanks around the id, tag and description are there to be trimmed; the expected alert
    // reads C05/nrInsc(Número).
    g.GravarCampo(T::tcxTexto, " C05 ", " nrInsc ", 8, 8, 1, Txt("123"), "  Número  ");
    g.GravarGrupo("/ideContri");
    g.GravarCampo(T::tcxTexto, "", "verProc", 1, 20, 1, TValor{});
    g.GravarGrupo("/evtInfoContri");
    // An alert raised directly by the caller gets the same format and chain as one raised by
    // GravarCampo.
    g.RegistrarAlerta("X", "lista", "Lista", "Número de ocorrências maior que o máximo permitido");
    EXPECT_EQ(g.ListaDeAlertas,
              (std::vector<std::string>{
                  "TAG:<evtInfoContri id=\"ID1\"><ideContri> ID:C05/nrInsc(Número) - " + kMenor +
                      " [123].",
                  "TAG:<evtInfoContri id=\"ID1\"> ID:/verProc() - " + kNenhum + ".",
                  // a group opened with attributes stays in the chain
                  "TAG:<evtInfoContri id=\"ID1\"> ID:X/lista(Lista) - Número de ocorrências "
                  "maior que o máximo permitido.",
              }));
}

// An alert is built by replacing the placeholders one after another in a fixed order, so a
// placeholder inside the message is replaced only if its turn comes after that of %MSG%.
TEST(Gerador, RegistrarAlertaSubstituiNaOrdemEIgnoraMensagemEmBranco) {
    TGerador g;
    g.RegistrarAlerta("id", "tag", "desc", "   ");
    g.RegistrarAlerta("id", "tag", "desc", "");
    EXPECT_TRUE(g.ListaDeAlertas.empty());

    // %TAG% appears twice to show that each occurrence is replaced. It does not match inside
    // %TAGNIVEL%, because the closing percent sign is part of the placeholder.
    g.Opcoes.FormatoAlerta = "%TAG%|%TAG%|%ID%|%MSG%|%DESCRICAO%|%TAGNIVEL%";
    g.GravarGrupo("g");
    // the message is put in after %ID% and before %DESCRICAO%
    g.RegistrarAlerta("i", "t", " d ", "m %ID% %DESCRICAO%");
    // ASSERT stops the test here if the list is empty, since the next line reads element 0.
    ASSERT_EQ(g.ListaDeAlertas.size(), 1u);
    EXPECT_EQ(g.ListaDeAlertas[0], "t|t|i|m %ID% d|d|<g>");
}

// Follows the chain through closings. /det removes its group even though it was opened with an
// attribute.
TEST(Gerador, FechamentoDeDetCortaACadeia) {
    TGerador g;
    g.GravarGrupo("infoPgto");
    g.GravarGrupo("det nItem=\"1\"");
    g.GravarGrupo("imposto");
    EXPECT_EQ(g.TagsAbertas(), "<infoPgto><det nItem=\"1\"><imposto>");
    g.GravarGrupo("/imposto");
    EXPECT_EQ(g.TagsAbertas(), "<infoPgto><det nItem=\"1\">");
    g.GravarGrupo("/det");
    EXPECT_EQ(g.TagsAbertas(), "<infoPgto>");
    // whatever follows "det" in the name, the chain is cut at the first <det
    g.GravarGrupo("detalhe");
    g.GravarGrupo("x");
    // x was never closed, yet it leaves the chain as well, because the cut drops everything from
    // <detalhe onwards.
    g.GravarGrupo("/detalhe");
    EXPECT_EQ(g.TagsAbertas(), "<infoPgto>");
    // a closing tag with nothing to match leaves the chain alone
    g.GravarGrupo("/det");
    g.GravarGrupo("/naoAberto");
    EXPECT_EQ(g.TagsAbertas(), "<infoPgto>");
    g.GravarGrupo("/infoPgto");
    EXPECT_EQ(g.TagsAbertas(), "");
    // The buffer holds just what was asked for: no </x> is added, and closings that match nothing
    // are written too. Pairing the calls is up to the caller.
    EXPECT_EQ(g.ArquivoFormatoXML,
              "<infoPgto><det nItem=\"1\"><imposto></imposto></det><detalhe><x></detalhe>"
              "</det></naoAberto></infoPgto>");
}

// With indentation on, each element takes its own line ending in \r\n, indented by three spaces
// per level unless the size is set. A closing tag is written after the level has dropped, which
// lines it up with its opening tag.
TEST(Gerador, DeclaracaoEIdentacao) {
    TGerador g;
    g.Opcoes.IdentarXML = true;
    // The false keeps the declaration out of the level count. It has no closing call, so counting
    // it would push the whole document one step to the right.
    g.GravarGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
    g.GravarGrupo("Reinf xmlns=\"urn:x\"");
    g.GravarGrupo("evt");
    g.GravarCampo(T::tcxTexto, "", "a", 1, 5, 1, Txt("x"));
    g.GravarCampo(T::tcxTexto, "", "vazio", 1, 5, 1, Txt(""), "", true, "n=\"1\"");
    // An optional field without a value adds nothing, not even a blank line.
    g.GravarCampo(T::tcxTexto, "", "opcional", 1, 5, 0, Txt(""));
    g.GravarGrupo("/evt");
    g.GravarGrupo("/Reinf");
    EXPECT_EQ(g.ArquivoFormatoXML,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<Reinf xmlns=\"urn:x\">\r\n"
              "   <evt>\r\n"
              "      <a>x</a>\r\n"
              "      <vazio n=\"1\"/>\r\n"
              "   </evt>\r\n"
              "</Reinf>\r\n");
    // Two counted groups were opened and two closed, which brings the level back to zero.
    EXPECT_EQ(g.NivelIdentacao(), 0);

    TGerador h;
    h.Opcoes.IdentarXML = true;
    h.Opcoes.TamanhoIdentacao = 2;
    h.Opcoes.TagVaziaNoFormatoResumido = false;
    h.GravarGrupo("a");
    h.GravarGrupo("sem", "", false);  // outside the indentation count
    // Written at the same two spaces as sem, because that group did not raise the level.
    h.GravarCampo(T::tcxTexto, "", "b", 1, 5, 1, Txt(""));
    // The closing call must pass false as the opening did, or the level would fall without ever
    // having risen.
    h.GravarGrupo("/sem", "", false);
    h.GravarGrupo("/a");
    EXPECT_EQ(h.ArquivoFormatoXML, "<a>\r\n  <sem>\r\n  <b></b>\r\n  </sem>\r\n</a>\r\n");

    // unbalanced closings do not make the writer fail
    h.GravarGrupo("/a");
    h.GravarGrupo("/a");
    // Each unmatched closing lowers the level by one, from 0 to -2. A negative level is written
    // with no indentation.
    EXPECT_EQ(h.NivelIdentacao(), -2);
    h.GravarCampo(T::tcxTexto, "", "c", 1, 5, 1, Txt("z"));
    EXPECT_TRUE(h.ArquivoFormatoXML.ends_with("</a>\r\n</a>\r\n<c>z</c>\r\n"));
}

// By default there are neither line breaks nor spaces between elements, so the document is one
// unbroken string.
TEST(Gerador, SemIdentacaoNadaEntreElementos) {
    TGerador g;
    g.GravarGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
    g.GravarGrupo("Reinf xmlns=\"urn:x\"");
    g.GravarCampo(T::tcxInteiro, "", "n", 1, 3, 1, Int(7));
    g.GravarGrupo("/Reinf");
    EXPECT_EQ(g.ArquivoFormatoXML,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Reinf xmlns=\"urn:x\"><n>7</n></Reinf>");
    // the declaration is written like any opening text and stays in the chain
    EXPECT_EQ(g.TagsAbertas(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Reinf xmlns=\"urn:x\">");
}

// The prefix is read at each call, so it applies to what is written while it is set and not to
// groups already open.
TEST(Gerador, PrefixoEmGruposCamposEFechamentos) {
    TGerador g;
    g.Opcoes.FormatoAlerta = "%TAGNIVEL% %TAG% %MSG%";
    g.GravarGrupo("consultar xmlns:v1=\"urn:v1\"");
    // Set after consultar has been opened, which is why the root element carries no prefix.
    g.Prefixo = "v1:";
    g.GravarGrupo("filtro");
    g.GravarCampo(T::tcxTexto, "C02", "tipoEvento", 4, 4, 1, Txt("1000"), "XXX");
    // Eight characters fall short of the minimum of 11. The tag in the alert includes the prefix,
    // while the description XXX is left out because this format has no placeholder for it.
    g.GravarCampo(T::tcxTexto, "C05", "nrInsc", 11, 14, 1, Txt("12345678"), "XXX");
    // The prefix must still be in force here: the name becomes v1:filtro, which matches the entry
    // in the chain and takes it off.
    g.GravarGrupo("/filtro");
    EXPECT_EQ(g.TagsAbertas(), "<consultar xmlns:v1=\"urn:v1\">");
    // Must come before the root is closed, or its closing tag would be written with a prefix that
    // the opening tag lacks.
    g.Prefixo.clear();
    g.GravarGrupo("/consultar");
    EXPECT_EQ(g.ArquivoFormatoXML,
              "<consultar xmlns:v1=\"urn:v1\"><v1:filtro><v1:tipoEvento>1000</v1:tipoEvento>"
              "<v1:nrInsc>12345678</v1:nrInsc></v1:filtro></consultar>");
    EXPECT_EQ(g.ListaDeAlertas,
              (std::vector<std::string>{"<consultar xmlns:v1=\"urn:v1\"><v1:filtro> v1:nrInsc " +
                                        kMenor + " [12345678]"}));
}

TEST(Gerador, AcrescentarTextoEAcumulacao) {
    TGerador g;
    // Goes into the buffer as given, with no escaping, so a comment can be written this way.
    g.AcrescentarTexto("<!-- x -->");
    // The same field is written twice on purpose: repeated elements and repeated alerts are kept
    // and not merged.
    g.GravarCampo(T::tcxTexto, "", "a", 1, 1, 1, Txt(""));
    g.GravarCampo(T::tcxTexto, "", "a", 1, 1, 1, Txt(""));
    EXPECT_EQ(g.ArquivoFormatoXML, "<!-- x --><a/><a/>");
    // alerts and the chain outlive a cleared buffer; the writer never resets them
    g.ArquivoFormatoXML.clear();
    EXPECT_EQ(g.ListaDeAlertas.size(), 2u);
}

// The text mirror is filled from template lines. The group's second argument picks the line, and
// each name followed by the bytes C2 A8 is a slot for a value.
TEST(Gerador, EspelhoTXTDoModelo) {
    TGerador g;
    g.LayoutArquivoTXT = {"<EVT>|NOME\xC2\xA8|ID\xC2\xA8", "<OUTRO>|NOME\xC2\xA8"};
    // Picks the <EVT> line, although the argument is in lower case, and supplies the ID slot from
    // the id attribute of the opening tag.
    g.GravarGrupo("evt id=\"ID9\"", "evt");
    g.GravarCampo(T::tcxTexto, "", "nome", 1, 20, 1, Txt("Ana"));
    EXPECT_EQ(g.IDNivel, "EVT");
    // The slots have been replaced by the values, and the line ends in a lone \r. The unused
    // <OUTRO> line does not appear.
    EXPECT_EQ(g.ArquivoFormatoTXT, "<EVT>|Ana|ID9\r");
    // nothing fills the mirror without a template
    TGerador h;
    h.GravarGrupo("evt", "evt");
    h.GravarCampo(T::tcxTexto, "", "nome", 1, 20, 1, Txt("Ana"));
    EXPECT_EQ(h.ArquivoFormatoTXT, "");
}

// ---- checks by libxml2's own tools ------------------------------------------------------

namespace {

namespace fs = std::filesystem;

struct Xmllint {
    // The raw result of std::system, which is 0 when the command succeeded. It is not the plain
    // exit code, so compare it only with zero.
    int codigo = -1;
    std::string saida;
};

// Saves the document in a temporary directory, runs xmllint on it, collects what it printed and
// deletes the directory. args is pasted into a shell command as it stands, so a caller has to
// quote any path in it.
Xmllint RodarXmllint(const std::string& documento, const std::string& args) {
    static int n = 0;
    // The process id separates test programs running at the same time, and the counter separates
    // calls within one of them, so no two calls share files.
    fs::path dir = fs::temp_directory_path() /
                   ("nv_gerador_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    fs::create_directories(dir);
    fs::path doc = dir / "doc.xml", log = dir / "log.txt";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before xmllint opens it. Binary mode keeps the line ends as the writer made them.
    std::ofstream(doc, std::ios::binary) << documento;
    // --noout leaves out the echo of the document, so the log holds only messages. 2>&1 follows
    // the first redirection so that errors land in the same file.
    std::string cmd =
        "xmllint --noout " + args + " '" + doc.string() + "' >'" + log.string() + "' 2>&1";
    Xmllint r;
    r.codigo = std::system(cmd.c_str());
    std::ifstream in(log, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    r.saida = ss.str();
    // Only after the log has been read into r, since the log lies in this directory too.
    fs::remove_all(dir);
    return r;
}

// The shell returns a nonzero status when it cannot find the program, so one comparison covers
// both a missing and a broken installation.
bool TemXmllint() {
    return std::system("xmllint --version >/dev/null 2>&1") == 0;
}

}  // namespace

// Feeds arbitrary bytes through the writer under all four combinations of folding and space
// handling. xmllint, not an expected string, decides whether the result is well formed.
TEST(GeradorXmllint, TextoHostilDaSempreXmlBemFormado) {
    if (!TemXmllint()) GTEST_SKIP() << "xmllint not installed";
    // The fixed seed makes a failure repeatable. The generator lives outside the loops, so each
    // combination of options gets different strings.
    std::mt19937 rng(20240209);
    std::string todos;
    // Holds each byte value from 1 to 255 once. The counter is an int because an unsigned char
    // could never reach 256 and the loop would not end. Zero bytes can still turn up in the random
    // strings below.
    for (int b = 1; b < 256; ++b) todos += static_cast<char>(b);
    for (bool acentos : {true, false}) {
        for (bool espacos : {true, false}) {
            TGerador g;
            g.Opcoes.RetirarAcentos = acentos;
            g.Opcoes.RetirarEspacos = espacos;
            g.Opcoes.QuebraLinha = "\n";
            // The document declares UTF-8, so with folding off an invalid byte that slipped
            // through would make xmllint reject it.
            g.GravarGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
            g.GravarGrupo("doc");
            g.GravarCampo(T::tcxTexto, "", "todos", 0, 1000, 1, todos);
            // Mixes valid text with the code points U+FFFE and U+FFFF, which are correctly encoded
            // but not allowed in XML 1.0, and with a backspace character.
            g.GravarCampo(T::tcxTexto, "", "utf8", 0, 1000, 1,
                          Txt("Ação € 😀 \xEF\xBF\xBE \xEF\xBF\xBF ÿ \b fim"));
            for (int i = 0; i < 200; ++i) {
                // Lengths run from 0 to 39, so empty strings occur as well. The zeros are only
                // filler, overwritten on the next line.
                std::string s(static_cast<size_t>(rng() % 40), '\0');
                for (char& c : s) c = static_cast<char>(rng() % 256);
                g.GravarCampo(T::tcxTexto, "", "r", 0, 1000, 1, s);
            }
            g.GravarGrupo("/doc");
            // With no extra arguments xmllint checks only that the document is well formed, not
            // what its elements mean.
            Xmllint r = RodarXmllint(g.ArquivoFormatoXML, "");
            EXPECT_EQ(r.codigo, 0) << "acentos=" << acentos << " espacos=" << espacos << "\n"
                                   << r.saida;
            if (acentos) {
                // With folding on, the output must be printable ASCII plus the chosen line break.
                // The loop variable is unsigned because a signed char would turn bytes from 0x80
                // upwards into negative numbers and print them so.
                for (unsigned char c : g.ArquivoFormatoXML)
                    ASSERT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E)) << int(c);
            }
        }
    }
}

// Writes a complete event and checks it against its schema, which tests the number formats, sizes
// and element order together.
TEST(GeradorXmllint, EventoR2060ValidaNoXsdOficial) {
    if (!TemXmllint()) GTEST_SKIP() << "xmllint not installed";
    const std::string xsd = std::string(NV_SCHEMAS_DIR) + "/evtInfoCPRB-v2_01_02.xsd";
    // The schema directory comes from the build through NV_SCHEMAS_DIR. Without the file the test
    // is skipped, not failed.
    if (!fs::exists(xsd)) GTEST_SKIP() << "schema not found: " << xsd;

    // Builds the same document each time except for two values, so a difference in what xmllint
    // reports can be traced to them.
    auto documento = [](const TValor& vlrRecBruta, const TValor& descAjuste) {
        TGerador g;
        // The amounts need a comma; the second document below shows the schema refusing one
        // written with a point.
        g.Opcoes.DecimalChar = ',';
        g.GravarGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
        g.GravarGrupo(
            "Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/evtInfoCPRB/v2_01_02\"");
        g.GravarGrupo("evtCPRB id=\"ID1123456780000002024020912000000001\"");
        g.GravarGrupo("ideEvento");
        g.GravarCampo(T::tcxTexto, "", "indRetif", 1, 1, 1, Txt("1"));
        // Empty with occurrence 0, so the element is left out altogether.
        g.GravarCampo(T::tcxTexto, "", "nrRecibo", 1, 40, 0, Txt(""));
        g.GravarCampo(T::tcxTexto, "", "perApur", 7, 7, 1, Txt("2024-01"));
        g.GravarCampo(T::tcxTexto, "", "tpAmb", 1, 1, 1, Txt("2"));
        g.GravarCampo(T::tcxTexto, "", "procEmi", 1, 1, 1, Txt("1"));
        g.GravarCampo(T::tcxTexto, "", "verProc", 1, 20, 1, Txt("1.0"));
        g.GravarGrupo("/ideEvento");
        g.GravarGrupo("ideContri");
        g.GravarCampo(T::tcxInteiro, "", "tpInsc", 1, 1, 1, Int(1));
        g.GravarCampo(T::tcxTexto, "", "nrInsc", 8, 8, 1, Txt("12345678"));
        g.GravarGrupo("/ideContri");
        g.GravarGrupo("infoCPRB");
        g.GravarGrupo("ideEstab");
        g.GravarCampo(T::tcxTexto, "", "tpInscEstab", 1, 1, 1, Txt("1"));
        g.GravarCampo(T::tcxTexto, "", "nrInscEstab", 14, 14, 1, Txt("12345678000199"));
        g.GravarCampo(T::tcxDec2, "", "vlrRecBrutaTotal", 1, 14, 1, vlrRecBruta);
        // A required zero is written as 0,00, while the next field, also zero but optional, is
        // omitted.
        g.GravarCampo(T::tcxDec2, "", "vlrCPApurTotal", 1, 14, 1, 0.0);
        g.GravarCampo(T::tcxDec2, "", "vlrCPRBSuspTotal", 1, 14, 0, 0.0);
        g.GravarGrupo("tipoCod");
        g.GravarCampo(T::tcxTexto, "", "codAtivEcon", 8, 8, 1, Txt("00000001"));
        g.GravarCampo(T::tcxDec2, "", "vlrRecBrutaAtiv", 1, 14, 1, vlrRecBruta);
        // The amounts from here on try different paths: 0.125 is rounded to 0,13, and the text
        // 10,5 is converted and written as 10,50.
        g.GravarCampo(T::tcxDec2, "", "vlrExcRecBruta", 1, 14, 1, 0.125);
        g.GravarCampo(T::tcxDec2, "", "vlrAdicRecBruta", 1, 14, 1, Txt("10,5"));
        // Fifteen characters once written, which is exactly the maximum of 14 plus one for the
        // separator.
        g.GravarCampo(T::tcxDec2, "", "vlrBcCPRB", 1, 14, 1, 999999999999.99);
        g.GravarGrupo("tipoAjuste");
        g.GravarCampo(T::tcxInteiro, "", "tpAjuste", 1, 1, 1, Int(0));
        g.GravarCampo(T::tcxInteiro, "", "codAjuste", 1, 2, 1, Txt("11"));
        g.GravarCampo(T::tcxDec2, "", "vlrAjuste", 1, 14, 1, 1.005);
        g.GravarCampo(T::tcxTexto, "", "descAjuste", 1, 20, 1, descAjuste);
        g.GravarCampo(T::tcxTexto, "", "dtAjuste", 7, 7, 1, Txt("2024-01"));
        g.GravarGrupo("/tipoAjuste");
        g.GravarGrupo("/tipoCod");
        g.GravarGrupo("/ideEstab");
        g.GravarGrupo("/infoCPRB");
        g.GravarGrupo("/evtCPRB");
        g.GravarGrupo("/Reinf");
        return g.ArquivoFormatoXML;
    };

    // The document lacks only its signature, which comes later; every field must pass.
    const std::string bom = documento(1234.5, Txt("Ação <&> \"x\"  'y'\r\n"));
    EXPECT_NE(bom.find("<vlrRecBrutaTotal>1234,50</vlrRecBrutaTotal>"), std::string::npos);
    EXPECT_NE(bom.find("<descAjuste>Acao &lt;&amp;&gt; &quot;x&quot; &#39;y&#39;</descAjuste>"),
              std::string::npos);
    Xmllint r = RodarXmllint(bom, "--schema '" + xsd + "'");
    // Proves that the schema was really applied: its complaint about the missing signature has to
    // be there. The exit code is not checked, because that same complaint makes the run fail.
    EXPECT_NE(r.saida.find("Signature"), std::string::npos) << r.saida;
    EXPECT_EQ(r.saida.find("vlr"), std::string::npos) << r.saida;
    EXPECT_EQ(r.saida.find("desc"), std::string::npos) << r.saida;
    // The first and the last match are at the same place only if there is at most one validity
    // error, so the signature is the sole complaint.
    EXPECT_EQ(r.saida.find("validity error"), r.saida.rfind("validity error")) << r.saida;

    // control: a value that does not convert is written with a point, which the schema refuses
    Xmllint ruim = RodarXmllint(documento(Txt("n/a"), Txt("x")), "--schema '" + xsd + "'");
    EXPECT_NE(ruim.saida.find("vlrRecBrutaTotal"), std::string::npos) << ruim.saida;
}
