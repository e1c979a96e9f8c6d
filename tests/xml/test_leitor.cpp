/*
 * Tests for TLeitor, an XML reader that cuts text down to groups and converts the fields and
 * attributes it finds there. A test either loads Arquivo and narrows it level by level with
 * ExtrairGrupo, or assigns Grupo directly; LerCampo and LerAtributo then read from the current
 * Grupo. Call order therefore matters: an extraction replaces Grupo, level 1 searches Arquivo, and
 * a deeper level searches the group last requested one level above. Many tests are tables that
 * build a new reader per row, so that no state passes between rows, and print the input on failure
 * to identify the row.
 */
#include "xml/Leitor.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace nv;
using T = TTipoCampoXML;

namespace {

// Sets Grupo without any extraction, so the field and attribute tests do not depend on
// ExtrairGrupo finding the right text.
TLeitor ComGrupo(const std::string& grupo) {
    TLeitor l;
    l.Grupo = grupo;
    return l;
}

// std::get throws std::bad_variant_access if LerCampo returns another alternative, so a call also
// checks that a text field yields a string. An empty parada means the search has no stop tag.
std::string Texto(const TLeitor& l, const std::string& tag, const std::string& parada = "") {
    return std::get<std::string>(l.LerCampo(T::tcxTexto, tag, parada));
}

// An asynchronous lot answer shaped like the ones the 2.x services return.
const char* const kRetornoAssincrono =
    R"(<?xml version="1.0" encoding="utf-8"?>)"
    R"(<Reinf xmlns="http://www.reinf.esocial.gov.br/schemas/retornoLoteEventosAssincrono/v1_00_00">)"
    R"(<retornoLoteEventosAssincrono>)"
    R"(<ideContribuinte><tpInsc>1</tpInsc><nrInsc>12345678</nrInsc></ideContribuinte>)"
    R"(<status><cdResposta>2</cdResposta><descResposta>Lote processado com advert&#xEA;ncias</descResposta>)"
    R"(<ocorrencias>)"
    R"(<ocorrencia><codigo>MS0030</codigo><descricao>Primeira</descricao><tipo>1</tipo><localizacao>/Reinf</localizacao></ocorrencia>)"
    R"(<ocorrencia><codigo>MS0031</codigo><descricao>Segunda &amp; &#xFA;ltima</descricao><tipo>2</tipo><localizacao/></ocorrencia>)"
    R"(</ocorrencias></status>)"
    R"(<dadosRecepcaoLote><dhRecepcao>2024-03-15T10:20:30.437-03:00</dhRecepcao>)"
    R"(<versaoAplicativoRecepcao>1.0.0.5</versaoAplicativoRecepcao>)"
    R"(<protocoloEnvio>2.202403.1234567</protocoloEnvio></dadosRecepcaoLote>)"
    R"(<retornoEventos>)"
    R"(<evento Id="ID1123456780000002024031510203000001"><retornoEvento><Reinf><evtTotal id="R1"><ideRecRetorno><ideStatus><cdRetorno>0</cdRetorno></ideStatus></ideRecRetorno></evtTotal></Reinf></retornoEvento></evento>)"
    R"(<evento Id="ID1123456780000002024031510203000002"><retornoEvento><Reinf><evtTotal id="R2"><ideRecRetorno><ideStatus><cdRetorno>1</cdRetorno></ideStatus></ideRecRetorno></evtTotal></Reinf></retornoEvento></evento>)"
    R"(</retornoEventos>)"
    R"(</retornoLoteEventosAssincrono></Reinf>)";

}  // namespace

// ---------------------------------------------------------------------------------------
// Groups

TEST(LeitorGrupo, ItensRepetidosEPaisPorNivel) {
    // A level is a search depth, not the element's depth in the XML: level 1 asks for
    // retornoLoteEventosAssincrono directly, although it sits inside Reinf. The first three
    // extractions are ASSERTs because the requests at level 4 mean nothing without their parents.
    TLeitor l;
    l.Arquivo = kRetornoAssincrono;
    ASSERT_NE(l.ExtrairGrupo(1, "retornoLoteEventosAssincrono"), "");
    ASSERT_NE(l.ExtrairGrupo(2, "status"), "");
    ASSERT_NE(l.ExtrairGrupo(3, "ocorrencias"), "");

    // Items count from 1, and the empty third argument makes the end tag take the same name as the
    // start tag.
    EXPECT_EQ(l.ExtrairGrupo(4, "ocorrencia", "", 1),
              "<ocorrencia><codigo>MS0030</codigo><descricao>Primeira</descricao><tipo>1</tipo>"
              "<localizacao>/Reinf</localizacao></ocorrencia>");
    // EXPECT_EQ holds Grupo by reference, so the comparison sees it after the repeated call. This
    // checks both that asking again gives the same item and that the returned text is what the
    // call leaves in Grupo.
    EXPECT_EQ(l.Grupo, l.ExtrairGrupo(4, "ocorrencia", "", 1));
    l.ExtrairGrupo(4, "ocorrencia", "", 2);
    EXPECT_EQ(Texto(l, "codigo"), "MS0031");
    EXPECT_EQ(Texto(l, "descricao"), "Segunda & última");
    // The second item has a self-closing localizacao, which reads as empty text and not as an
    // error.
    EXPECT_EQ(Texto(l, "localizacao"), "");
    // Asking past the last item returns empty and also clears Grupo, so a later read cannot pick
    // up data from item 2.
    EXPECT_EQ(l.ExtrairGrupo(4, "ocorrencia", "", 3), "");
    EXPECT_EQ(l.Grupo, "");
    EXPECT_EQ(l.ExtrairGrupo(4, "ocorrencia", "", 1000), "");

    // Level 2 reads from the level-1 group, not from the document: dadosRecepcaoLote is
    // found there, and a sibling extraction at level 2 does not disturb level 3's parent.
    l.ExtrairGrupo(2, "dadosRecepcaoLote");
    EXPECT_EQ(Texto(l, "protocoloEnvio"), "2.202403.1234567");
    // The source text is 2024-03-15T10:20:30.437-03:00. The fraction and the offset are dropped
    // and the clock time is not shifted, so the hour stays 10.
    EXPECT_EQ(std::get<TDataHora>(l.LerCampo(T::tcxDataHora, "dhRecepcao")),
              (TDataHora{2024, 3, 15, 10, 20, 30}));

    // Start tags carrying attributes are found through "<name ".
    l.ExtrairGrupo(2, "retornoEventos");
    std::vector<std::string> ids;
    // The first missing item returns an empty string and ends the loop. Extracting level 4 in the
    // body replaces Grupo but leaves the level 2 group alone, so the next evento is still found
    // from the same parent.
    for (int i = 1; !l.ExtrairGrupo(3, "evento", "", i).empty(); ++i) {
        // Must run before the level 4 extraction, since attributes are read from the current
        // Grupo. Attribute names are case-sensitive: evento carries Id, while evtTotal carries id.
        ids.push_back(l.LerAtributo("Id"));
        l.ExtrairGrupo(4, "evtTotal");
        EXPECT_EQ(l.LerAtributo("id"), "R" + std::to_string(i));
        // cdRetorno lies two elements below evtTotal's direct child, so this also shows that
        // LerCampo searches nested content. The first event holds 0 and the second holds 1, hence
        // i - 1.
        EXPECT_EQ(std::get<int64_t>(l.LerCampo(T::tcxInteiro, "cdRetorno")), i - 1);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"ID1123456780000002024031510203000001",
                                             "ID1123456780000002024031510203000002"}));
}

TEST(LeitorGrupo, NivelDeOutroRamoNaoVazaParaONivelSeguinte) {
    TLeitor l;
    l.Arquivo = "<a><x>1</x></a><b><x>2</x></b>";
    l.ExtrairGrupo(1, "b");
    // The first x in the document belongs to a, so a search that ignored the level 1 group would
    // return 1 here instead of 2.
    EXPECT_EQ(l.ExtrairGrupo(2, "x"), "<x>2</x>");
    l.ExtrairGrupo(1, "a");
    EXPECT_EQ(l.ExtrairGrupo(2, "x"), "<x>1</x>");

    // A failed extraction leaves its level empty: the next level finds nothing rather
    // than a child of the group extracted before.
    l.Arquivo = "<r><p><q>velho</q></p></r>";
    l.ExtrairGrupo(1, "r");
    ASSERT_NE(l.ExtrairGrupo(2, "p"), "");
    EXPECT_EQ(l.ExtrairGrupo(2, "ausente"), "");
    EXPECT_EQ(l.ExtrairGrupo(3, "q"), "");
}

// Walking items in any order, with the parent replaced in between, gives what a fresh
// reader gives for the same request.
TEST(LeitorGrupo, ItensEmQualquerOrdemIgualAUmLeitorNovo) {
    // The text of each e and f is unique in the document, so an item taken from the wrong parent
    // or with the wrong count shows up as a different value.
    const std::string arquivo =
        "<r><p><e>1</e><e>2</e><f>x</f><e>3</e></p><p><e>4</e><f>y</f><f>z</f></p>"
        "<q><e>5</e></q></r>";
    // One ExtrairGrupo request. The steps run in order on a single reader and mix items going
    // forwards and backwards, a change of tag name, a different end tag, items past the end, and
    // parents that are swapped or absent. Any position remembered from an earlier request must not
    // alter a later answer.
    struct Passo {
        int nivel;
        const char* inicio;
        const char* fim;
        int item;
    } passos[] = {
        {1, "r", "", 1},  {2, "p", "", 1},    {3, "e", "", 1},       {3, "e", "", 2},
        {3, "e", "", 3},  {3, "e", "", 4},    {3, "e", "", 2},       {3, "f", "", 1},
        {3, "e", "", 3},  {3, "f", "", 2},    {2, "p", "", 2},       {3, "e", "", 1},
        {3, "f", "", 2},  {3, "f", "", 1},    {3, "e", "", 2},       {2, "q", "", 1},
        {3, "e", "", 1},  {3, "e", "", 2},    {2, "p", "", 1},       {3, "e", "", 3},
        {3, "e", "f", 2}, {3, "e", "", 3},    {2, "ausente", "", 1}, {3, "e", "", 1},
        {2, "p", "", 1},  {3, "e", "", 1000}, {3, "e", "", 3},       {2, "p", "", 2},
        {3, "f", "", 2},  {2, "p", "", 1},    {3, "f", "", 2},
    };
    TLeitor l;
    l.Arquivo = arquivo;
    // History of the requests made so far, including the current one, from which the expected
    // state is rebuilt.
    std::vector<Passo> feitos;
    for (const auto& p : passos) {
        std::string obtido = l.ExtrairGrupo(p.nivel, p.inicio, p.fim, p.item);
        feitos.push_back(p);
        // A fresh reader repeats, for each level, the last request made at that level.
        TLeitor novo;
        novo.Arquivo = arquivo;
        std::string esperado;
        // Replays from level 1 downwards because a level needs its parent in place first. For
        // example, once q is requested at level 2, asking for the first e replays r, q, e and
        // expects the element holding 5, whatever was read from p before.
        for (int n = 1; n <= p.nivel; ++n) {
            // Keeps the latest match for level n. It cannot stay null: the table opens with levels
            // 1, 2 and 3 in that order, and the current step is already in feitos.
            const Passo* ultimo = nullptr;
            for (const auto& f : feitos)
                if (f.nivel == n) ultimo = &f;
            // Only the result of the last pass, the one for p.nivel, is compared; the earlier
            // passes just set up the parents.
            esperado = novo.ExtrairGrupo(n, ultimo->inicio, ultimo->fim, ultimo->item);
        }
        EXPECT_EQ(obtido, esperado) << p.nivel << " " << p.inicio << " item " << p.item;
    }
}

TEST(LeitorGrupo, FormasDeTagInicialEFinal) {
    // A row is one level 1 request on a new reader. An empty fim reuses the start name. When fim
    // differs, the group runs from the start tag through that end tag: lista with item gives the
    // opening lista tag and its item, without the closing lista tag. A self-closing element does
    // not count as a group.
    struct Caso {
        const char* arquivo;
        const char* inicio;
        const char* fim;
        int item;
        const char* esperado;
    } casos[] = {
        // Attributes on the start tag.
        {R"(<Reinf xmlns="urn:x"><evtInfoContri id="ID1"><a>1</a></evtInfoContri></Reinf>)",
         "evtInfoContri", "", 1, R"(<evtInfoContri id="ID1"><a>1</a></evtInfoContri>)"},
        // Names that begin alike: <ab> is not <abc>.
        {"<abc><ab>1</ab></abc>", "ab", "", 1, "<ab>1</ab>"},
        {"<abc><ab>1</ab></abc>", "abc", "", 1, "<abc><ab>1</ab></abc>"},
        {"<abc>9</abc><ab>1</ab>", "ab", "", 1, "<ab>1</ab>"},
        // A name followed by ':' (start and end).
        {"<x><ns:el>1</ns:el></x>", "ns", "", 1, "<ns:el>1</ns:el>"},
        // A different end tag.
        {"<lista><item>1</item></lista>", "lista", "item", 1, "<lista><item>1</item>"},
        // Names are trimmed.
        {"<a><b>1</b></a>", " b ", "", 1, "<b>1</b>"},
        // The second item of a group whose items carry attributes.
        {R"(<e n="1">a</e><e n="2">b</e><e n="3">c</e>)", "e", "", 2, R"(<e n="2">b</e>)"},
        // Not there.
        {"<a><b>1</b></a>", "c", "", 1, ""},
        {"<a><b/></a>", "b", "", 1, ""},
        {"", "a", "", 1, ""},
        // Items below 1 have no group.
        {"<a>1</a>", "a", "", 0, ""},
        {"<a>1</a>", "a", "", -5, ""},
        {"<a>1</a>", "", "", 1, ""},
    };
    for (const auto& c : casos) {
        TLeitor l;
        l.Arquivo = c.arquivo;
        EXPECT_EQ(l.ExtrairGrupo(1, c.inicio, c.fim, c.item), c.esperado)
            << c.arquivo << " / " << c.inicio << " item " << c.item;
    }
}

TEST(LeitorGrupo, NiveisForaDoIntervaloDaoVazio) {
    TLeitor l;
    l.Arquivo = "<a>1</a>";
    // Stale text, to show that a request for an invalid level clears Grupo and does not merely
    // return empty. Only the first level in the list meets this text; the others start from an
    // empty Grupo.
    l.Grupo = "anterior";
    // Covers both sides of the valid range 1 to 10. The smallest int is there because subtracting
    // 1 from it would overflow, so the range has to be checked before any such arithmetic.
    for (int nivel : {0, -1, 11, 1000, std::numeric_limits<int>::min()}) {
        EXPECT_EQ(l.ExtrairGrupo(nivel, "a"), "") << nivel;
        EXPECT_EQ(l.Grupo, "") << nivel;
    }
    // Level 10 is the deepest one.
    l.Arquivo =
        "<n1><n2><n3><n4><n5><n6><n7><n8><n9><n10>v</n10></n9></n8></n7></n6></n5>"
        "</n4></n3></n2></n1>";
    // Each level must succeed before the next can search inside it, so the loop stops at the first
    // failure.
    for (int n = 1; n <= 10; ++n) ASSERT_NE(l.ExtrairGrupo(n, "n" + std::to_string(n)), "") << n;
    EXPECT_EQ(Texto(l, "n10"), "v");
}

TEST(LeitorGrupo, DocumentoTruncadoNaoInventaConteudo) {
    TLeitor l;
    // Inputs cut at different points, including a lone end tag and a start tag without its closing
    // bracket. None of them holds a complete b element.
    for (const char* truncado : {"<a><b>123", "<a><b>123</b", "<a", "<a>", "</a>", "<a></"}) {
        l.Arquivo = truncado;
        std::string g = l.ExtrairGrupo(1, "a");
        // Bounds the result without fixing it: whatever the cut, the group may not be longer than
        // the document it came from.
        EXPECT_LE(g.size(), l.Arquivo.size()) << truncado;
        // The text 123 is present in two of the inputs, but b has no complete end tag, so it must
        // read as absent and not as a partial value.
        EXPECT_EQ(Texto(l, "b"), "") << truncado;
        EXPECT_EQ(std::get<int64_t>(l.LerCampo(T::tcxInteiro, "b")), 0) << truncado;
    }
}

TEST(LeitorGrupo, GrupoAtribuidoDiretamente) {
    TLeitor l = ComGrupo("<x><cdRetorno>7</cdRetorno></x>");
    EXPECT_EQ(std::get<int64_t>(l.LerCampo(T::tcxInteiro, "cdRetorno")), 7);
}

// ---------------------------------------------------------------------------------------
// Fields

TEST(LeitorCampo, CadaTipo) {
    // Text is trimmed and its entities decoded, while tcxDigitos is trimmed only and keeps &amp;
    // as written. Integers use just the digits, so -42 gives 42 and 1.234 gives 1234. A value
    // beyond the type's range gives 0 and is not clipped: 2147483648 is 0 as tcxInteiro but is
    // read in full as tcxInteiro64.
    struct Caso {
        T tipo;
        const char* conteudo;
        // Variant equality compares the alternative as well as the value, so int64_t{0} and 0.0
        // are different results. That is why the integer rows spell out int64_t.
        TValor esperado;
    } casos[] = {
        {T::tcxTexto, "  Jo&#xE3;o &amp; Cia  ", std::string("João & Cia")},
        {T::tcxDigitos, " 0012&amp; ", std::string("0012&amp;")},
        {T::tcxInteiro, "42", int64_t{42}},
        {T::tcxInteiro, "-42", int64_t{42}},
        {T::tcxInteiro, "1.234", int64_t{1234}},
        {T::tcxInteiro, "abc", int64_t{0}},
        {T::tcxInteiro, "0000000000000000000007", int64_t{7}},
        {T::tcxInteiro, "2147483647", int64_t{2147483647}},
        {T::tcxInteiro, "2147483648", int64_t{0}},
        {T::tcxInteiro64, "2147483648", int64_t{2147483648}},
        {T::tcxInteiro64, "9223372036854775807", std::numeric_limits<int64_t>::max()},
        {T::tcxInteiro64, "9223372036854775808", int64_t{0}},
        {T::tcxInteiro64, "99999999999999999999999999", int64_t{0}},
        {T::tcxDec2, "1.234,56", 1234.56},
        {T::tcxDec2, "1234.56", 1234.56},
        {T::tcxDec2, "1234,56", 1234.56},
        {T::tcxDec2, "1,234.56", 1234.56},
        {T::tcxDec3, "-0,125", -0.125},
        {T::tcxDec4, "7", 7.0},
        {T::tcxDec2, "abc", 0.0},
        {T::tcxDec2, "1e999", 0.0},
        {T::tcxDec2, "nan", 0.0},
        {T::tcxDec10, "0,0000000001", 1e-10},
        {T::tcxData, "2024-03-15", TDataHora{2024, 3, 15}},
        {T::tcxDataHora, "2024-03-15T10:20:30", TDataHora{2024, 3, 15, 10, 20, 30}},
        {T::tcxDataHora, "2024-03-15T10:20:30.437-03:00", TDataHora{2024, 3, 15, 10, 20, 30}},
        {T::tcxDataHora, "2024-03-15T10:20", TDataHora{2024, 3, 15, 10, 20, 0}},
        {T::tcxDataHora, "15/03/2024T10:20:30", TDataHora{2024, 3, 15, 10, 20, 30}},
        {T::tcxDataHora, "15/03/2024 10:20:30", TDataHora{2024, 3, 15, 10, 20, 30}},
        {T::tcxDataHora, "15/03/202410:20:30", TDataHora{2024, 3, 15, 10, 20, 30}},
        {T::tcxDataHora, "15/03/2024 10:20", TDataHora{2024, 3, 15, 10, 20, 0}},
        {T::tcxHora, "23:59:58", TDataHora{1899, 12, 30, 23, 59, 58}},
        {T::tcxDataCompacta, "20240229", TDataHora{2024, 2, 29}},
        {T::tcxHoraCompacta, "071502", TDataHora{1899, 12, 30, 7, 15, 2}},
        {T::tcxDataBR, "31/12/2023", TDataHora{2023, 12, 31}},
        {T::tcxDataHoraCompacta, "20231231235959", TDataHora{2023, 12, 31, 23, 59, 59}},
    };
    // Decimals accept a comma or a point, and when both occur the last one is the decimal
    // separator: 1.234,56 and 1,234.56 both give 1234.56. Seconds may be left out of a date and
    // time, and the day-first form needs no separator before the hour. Values with only a time
    // carry the date 1899-12-30.
    for (const auto& c : casos) {
        TLeitor l = ComGrupo(std::string("<g><campo>") + c.conteudo + "</campo></g>");
        TValor v = l.LerCampo(c.tipo, "campo");
        EXPECT_EQ(v, c.esperado) << "tipo " << static_cast<int>(c.tipo) << " conteudo '"
                                 << c.conteudo << "' lido '" << ValorComoTexto(v) << "'";
    }
}

TEST(LeitorCampo, AusenteOuVazioDaZeroDoTipo) {
    // The zero has the type's own alternative, so callers can use std::get without first asking
    // whether the field exists.
    struct Caso {
        T tipo;
        TValor esperado;
    } casos[] = {
        {T::tcxTexto, std::string()},
        {T::tcxDigitos, std::string()},
        {T::tcxInteiro, int64_t{0}},
        {T::tcxInteiro64, int64_t{0}},
        {T::tcxDec2, 0.0},
        {T::tcxDec10, 0.0},
        {T::tcxReservado, 0.0},
        {T::tcxData, TDataHora::Zero()},
        {T::tcxDataHora, TDataHora::Zero()},
        {T::tcxHora, TDataHora::Zero()},
        {T::tcxDataCompacta, TDataHora::Zero()},
        {T::tcxHoraCompacta, TDataHora::Zero()},
        {T::tcxDataBR, TDataHora::Zero()},
        {T::tcxDataHoraCompacta, TDataHora::Zero()},
    };
    // Self-closing, empty, blank, absent, and no group at all: the five give the same result, so a
    // caller cannot tell a missing field from an empty one. Date types return Zero() here and
    // throw only when there is content they cannot convert.
    for (const char* grupo : {"<g><campo/></g>", "<g><campo></campo></g>",
                              "<g><campo>   </campo></g>", "<g><outro>1</outro></g>", ""}) {
        TLeitor l = ComGrupo(grupo);
        for (const auto& c : casos)
            EXPECT_EQ(l.LerCampo(c.tipo, "campo"), c.esperado)
                << grupo << " tipo " << static_cast<int>(c.tipo);
    }
}

TEST(LeitorCampo, NomeDaTagSemDiferencaDeCaixa) {
    // NrInsc closes as nrinsc, so case is ignored between the start and end tags too, not just
    // against the requested name.
    TLeitor l = ComGrupo("<ideContri><TPINSC>1</TPINSC><NrInsc>12345678</nrinsc></ideContri>");
    EXPECT_EQ(Texto(l, "tpInsc"), "1");
    EXPECT_EQ(Texto(l, "nrInsc"), "12345678");
    EXPECT_EQ(Texto(l, " NRINSC "), "12345678");
    // Content keeps its own case.
    l.Grupo = "<a><Nome>Maria DA Silva</Nome></a>";
    EXPECT_EQ(Texto(l, "nome"), "Maria DA Silva");
}

TEST(LeitorCampo, TagComAtributosENomesParecidos) {
    // vlrBrutoTotal comes first and begins with the requested name, so matching on the prefix
    // alone would read 9 instead of 10.5. The attributes use both kinds of quote and must not end
    // up in the value.
    TLeitor l = ComGrupo(
        R"(<g><vlrBrutoTotal>9</vlrBrutoTotal><vlrBruto moeda="BRL" x='1'>10,50</vlrBruto></g>)");
    EXPECT_EQ(std::get<double>(l.LerCampo(T::tcxDec2, "vlrBruto")), 10.5);
    EXPECT_EQ(std::get<double>(l.LerCampo(T::tcxDec2, "vlrBrutoTotal")), 9.0);
    // The same trap with plain tags: the name has to end where the tag's name ends, or nrInsc
    // would read 9 from nrInscEstab.
    l.Grupo = "<g><nrInscEstab>9</nrInscEstab><nrInsc>1</nrInsc></g>";
    EXPECT_EQ(Texto(l, "nrInsc"), "1");
    // Only the end tag is there: nothing opens the field, so nothing is read.
    l.Grupo = "<g><a>x</a>7</nrInsc></g>";
    EXPECT_EQ(Texto(l, "nrInsc"), "");
}

TEST(LeitorCampo, TagDeParada) {
    // Both elements are called nrInsc. The stop tag limits the search to the text before ideEstab,
    // which keeps a value of the nested element from being taken for the outer one.
    TLeitor l = ComGrupo(
        "<ideContri><nrInsc>1</nrInsc><ideEstab><nrInsc>2</nrInsc></ideEstab></ideContri>");
    EXPECT_EQ(Texto(l, "nrInsc", "ideEstab"), "1");
    // A stop tag that does not occur sets no limit, so the result is the same as without one.
    EXPECT_EQ(Texto(l, "nrInsc", "naoExiste"), "1");

    // Here the outer nrInsc is missing. With the stop tag the answer is empty; without it the
    // nested value 2 is returned.
    l.Grupo = "<ideContri><ideEstab><nrInsc>2</nrInsc></ideEstab></ideContri>";
    EXPECT_EQ(Texto(l, "nrInsc", "ideEstab"), "");
    EXPECT_EQ(Texto(l, "nrInsc"), "2");

    // A field with attributes that only appears after the stop tag is not read, and its
    // neighbours' text never leaks into the value.
    l.Grupo = R"(<r><ideEstab><nrInsc tp="1">2</nrInsc></ideEstab></r>)";
    EXPECT_EQ(Texto(l, "nrInsc", "ideEstab"), "");
    EXPECT_EQ(Texto(l, "nrInsc"), "2");
}

TEST(LeitorCampo, DecimaisComCasasImplicitas) {
    // The digits carry no separator and the type says how many of them are decimals: 12345 is
    // 123.45 as tcxDec2 and 12.345 as tcxDec3. Short values are padded on the left, so 5 becomes
    // 0.05. tcxReservado behaves as seven decimals, the sign is kept, and a letter among the
    // digits gives 0.
    struct Caso {
        T tipo;
        const char* conteudo;
        double esperado;
    } casos[] = {
        {T::tcxDec2, "12345", 123.45},
        {T::tcxDec2, "5", 0.05},
        {T::tcxDec2, "12", 0.12},
        {T::tcxDec3, "12345", 12.345},
        {T::tcxDec4, "12345", 1.2345},
        {T::tcxDec5, "12345", 0.12345},
        {T::tcxDec6, "1234567", 1.234567},
        {T::tcxReservado, "123456789", 12.3456789},
        {T::tcxDec8, "123456789", 1.23456789},
        {T::tcxDec10, "12345678901", 1.2345678901},
        {T::tcxDec2, "-12345", -123.45},
        {T::tcxDec2, "12a45", 0.0},
    };
    for (const auto& c : casos) {
        TLeitor l = ComGrupo(std::string("<v>") + c.conteudo + "</v>");
        // Off in a new reader: the CadaTipo table reads 7 as 7.0 for tcxDec4, whereas with this
        // set the same text would be 0.0007.
        l.FloatIsIntString = true;
        EXPECT_DOUBLE_EQ(std::get<double>(l.LerCampo(c.tipo, "v")), c.esperado)
            << static_cast<int>(c.tipo) << " " << c.conteudo;
    }
}

TEST(LeitorCampo, DataOuHoraInvalidaLevantaEConvertError) {
    // Unlike numbers, which fall back to 0, date and time content that is present but malformed
    // throws. The rows cover impossible values such as 29 February in a year that is not a leap
    // year, layouts that belong to another type, missing parts, and a letter O in place of a zero.
    struct Caso {
        T tipo;
        const char* conteudo;
    } casos[] = {
        {T::tcxData, "2023-02-29"},
        {T::tcxData, "2024-13-01"},
        {T::tcxData, "15/03/2024"},
        {T::tcxData, "abcd-ef-gh"},
        {T::tcxData, "2024"},
        {T::tcxDataHora, "2024-03-15T24:00:00"},
        {T::tcxDataHora, "2024-03-15"},
        {T::tcxDataHora, "32/01/2024 10:00:00"},
        {T::tcxHora, "10:61:00"},
        {T::tcxHora, "1O:00:00"},
        {T::tcxDataCompacta, "20241301"},
        {T::tcxHoraCompacta, "250000"},
        {T::tcxDataBR, "2024-03-15"},
        {T::tcxDataHoraCompacta, "2024031510"},
    };
    for (const auto& c : casos) {
        // The field's own element is the whole group, so LerCampo must also match a tag at the
        // very start of Grupo.
        TLeitor l = ComGrupo(std::string("<d>") + c.conteudo + "</d>");
        EXPECT_THROW(l.LerCampo(c.tipo, "d"), EConvertError)
            << static_cast<int>(c.tipo) << " " << c.conteudo;
    }
}

TEST(LeitorCampo, TiposNaoSuportadosDaoAMensagemExata) {
    for (T tipo :
         {T::tcxLogico, T::tcxTextoBruto, T::tcxTextoZeros, T::tcxDec1, static_cast<T>(99)}) {
        // The blank after true is deliberate: the expected message shows the content trimmed and
        // the tag name in upper case.
        TLeitor l = ComGrupo("<g><indRetif>true </indRetif></g>");
        // EConvertError is caught first so that it is reported as the wrong error even if it
        // derives from ENvException. Unsupported types have to be distinguishable from bad
        // content.
        try {
            l.LerCampo(tipo, "indRetif");
            ADD_FAILURE() << "sem erro para o tipo " << static_cast<int>(tipo);
        } catch (const EConvertError&) {
            ADD_FAILURE() << "erro de conversão para o tipo " << static_cast<int>(tipo);
        } catch (const ENvException& e) {
            EXPECT_STREQ(e.what(), "Tag <INDRETIF> com conteúdo inválido. true");
        }
    }
    // An unsupported type throws even when the field is absent, where a supported one would return
    // its zero. The message then ends with the blank that precedes the missing content.
    TLeitor vazio = ComGrupo("<g/>");
    try {
        vazio.LerCampo(T::tcxLogico, "ativo");
        ADD_FAILURE() << "sem erro para campo ausente";
    } catch (const ENvException& e) {
        EXPECT_STREQ(e.what(), "Tag <ATIVO> com conteúdo inválido. ");
    }
}

// ---------------------------------------------------------------------------------------
// Entities

TEST(LeitorEntidades, Decodificacao) {
    // Decoding is a single pass: in &amp;lt; the reference becomes an ampersand and reading goes
    // on after it, so the result is &lt; and not a less-than sign. Code points are written as
    // UTF-8, which takes four bytes for 1F600. Zero, surrogates, and values above 10FFFF are left
    // as text, as are digit runs too long for 64 bits.
    struct Caso {
        const char* conteudo;
        const char* esperado;
    } casos[] = {
        {"Caf&#xE9;", "Café"},
        {"Caf&#xe9;", "Café"},
        {"&#x20AC; 10", "€ 10"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#x41;&#x00042;", "AB"},
        {"a &lt; b &gt; c &quot;d&quot; &#39;e&#39; &amp; f", "a < b > c \"d\" 'e' & f"},
        // A decoded ampersand does not start another reference.
        {"&amp;lt;", "&lt;"},
        {"&amp;#xE9;", "&#xE9;"},
        {"&amp;amp;", "&amp;"},
        // Invalid references stay as written.
        {"&#xZZ;", "&#xZZ;"},
        {"&#x;", "&#x;"},
        {"&#x41", "&#x41"},
        {"&#x110000;", "&#x110000;"},
        {"&#xD800;", "&#xD800;"},
        {"&#x0;", "&#x0;"},
        {"&#xFFFFFFFFFFFFFFFF41;", "&#xFFFFFFFFFFFFFFFF41;"},
        {"&copy; & &", "&copy; & &"},
        {"&", "&"},
        // CDATA: the markers go and nothing else is decoded.
        {"<![CDATA[1 < 2 &amp; 3]]>", "1 < 2 &amp; 3"},
        {"  <![CDATA[  x  ]]>  ", "x"},
        {"<![CDATA[sem fim", "sem fim"},
        {"  espaços  nas pontas \r\n", "espaços  nas pontas"},
    };
    for (const auto& c : casos) {
        // Blanks are trimmed outside the CDATA markers and again inside them, so the padded CDATA
        // row yields a single x. A CDATA section that never closes loses its opening marker and
        // keeps the rest.
        TLeitor l = ComGrupo(std::string("<t>") + c.conteudo + "</t>");
        EXPECT_EQ(Texto(l, "t"), c.esperado) << c.conteudo;
    }
}

// Compares the reader's text with what libxml2 (through xmllint) makes of the same
// well-formed element.
TEST(LeitorEntidades, ConfereComXmllint) {
    // The tool is optional: where the shell cannot run it the test is skipped, not failed.
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sem xmllint";
    // Only well-formed content belongs here, since xmllint exits with an error on the rest. None
    // of the entries has blanks at its ends, because the reader trims them and XPath does not.
    const char* conteudos[] = {
        "Caf&#xE9;",
        "&#x20AC;&#x1F600;&#x41;",
        "a &lt; b &gt; c &quot;d&quot; &#39;e&#39; &amp; f",
        "&amp;lt; &amp;#xE9; &amp;amp;",
        "<![CDATA[1 < 2 &amp; 3]]>",
        "Informa&#xE7;&#xF5;es do contribuinte",
    };
    // mkstemp writes the generated name over the XXXXXX, so this has to be a writable array and
    // not a pointer to a literal.
    char modelo[] = "/tmp/nv_leitor_XXXXXX";
    int fd = mkstemp(modelo);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed; the file is reopened by that name for each content.
    close(fd);
    for (const char* c : conteudos) {
        std::string xml = std::string("<r><t>") + c + "</t></r>";
        {
            // The inner block closes the stream, which flushes it, before xmllint opens the file.
            std::ofstream f(modelo, std::ios::binary | std::ios::trunc);
            f << xml;
        }
        // The single quotes keep the shell from interpreting the parentheses. string() returns the
        // element's text with references and CDATA already resolved, which is what LerCampo should
        // produce.
        std::string cmd = std::string("xmllint --xpath 'string(/r/t)' ") + modelo;
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string saida;
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
        // pclose waits for the command and returns its status, so a parsing failure stops the test
        // before its output is compared. The loop after it strips the newline xmllint adds.
        ASSERT_EQ(pclose(p), 0) << c;
        while (!saida.empty() && (saida.back() == '\n' || saida.back() == ' ')) saida.pop_back();

        TLeitor l;
        l.Arquivo = xml;
        l.ExtrairGrupo(1, "r");
        EXPECT_EQ(Texto(l, "t"), saida) << c;
    }
    std::filesystem::remove(modelo);
}

// ---------------------------------------------------------------------------------------
// Attributes

TEST(LeitorAtributo, Formas) {
    // The attribute name is trimmed, may carry its equals sign, and is matched by case. The value
    // needs a matching pair of quotes, may contain the other kind, and comes back trimmed and
    // decoded. The tag includes its opening bracket and sets only where the search starts, not
    // where it ends: starting at <a, the id of b is found. A tag that does not occur leaves the
    // whole group in scope.
    struct Caso {
        const char* grupo;
        const char* atributo;
        const char* tag;
        const char* esperado;
    } casos[] = {
        {R"(<evtInfoContri id="ID1234">)", "id", "", "ID1234"},
        {R"(<evtInfoContri id="ID1234">)", "id=", "", "ID1234"},
        {R"(<evtInfoContri id="ID1234">)", " id ", "", "ID1234"},
        {R"(<e id='ID9'>)", "id", "", "ID9"},
        {R"(<e id = "ID7">)", "id", "", "ID7"},
        {R"(<e id=" ID5 ">)", "id", "", "ID5"},
        {R"(<e id='a"b'>)", "id", "", "a\"b"},
        {R"(<e id="a'b">)", "id", "", "a'b"},
        {R"(<e nome="Jo&#xE3;o &amp; Cia">)", "nome", "", "João & Cia"},
        // Missing pieces give nothing.
        {R"(<e id="ID1>)", "id", "", ""},
        {R"(<e id=ID1>)", "id", "", ""},
        {R"(<e id="">)", "id", "", ""},
        {R"(<e id="ID1">)", "", "", ""},
        {R"(<e id="ID1">)", "Id", "", ""},
        {R"(<e versao="1">)", "id", "", ""},
        {"", "id", "", ""},
        // Scoped by a tag: an occurrence before the tag is skipped.
        {R"(<a id="A1"><b id="B1"/></a>)", "id", "", "A1"},
        {R"(<a id="A1"><b id="B1"/></a>)", "id", "<b", "B1"},
        {R"(<a id="A1"><b id="B1"/></a>)", "id", "<c", "A1"},
        {R"(<a><b id="B1"/><c id="C1"/></a>)", "id", "<a", "B1"},
        {R"(<a id="A1"><b/></a>)", "id", "<b", ""},
    };
    for (const auto& c : casos) {
        TLeitor l = ComGrupo(c.grupo);
        EXPECT_EQ(l.LerAtributo(c.atributo, c.tag), c.esperado)
            << c.grupo << " / " << c.atributo << " / " << c.tag;
    }
}

TEST(LeitorAtributo, IdDeEventoAssinado) {
    TLeitor l;
    l.Arquivo =
        R"(<Reinf xmlns="http://www.reinf.esocial.gov.br/schemas/evtInfoContribuinte/v2_01_02">)"
        R"(<evtInfoContri id="ID1123456780000002024031510203000001"><ideEvento/></evtInfoContri>)"
        R"(<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo>)"
        R"(<Reference URI="#ID1123456780000002024031510203000001"/></SignedInfo></Signature></Reinf>)";
    l.ExtrairGrupo(1, "Reinf");
    // The Reinf start tag has no id, so the value comes from the nested evtInfoContri. The URI in
    // the signature repeats the identifier with a leading #, which must not be returned.
    EXPECT_EQ(l.LerAtributo("id="), "ID1123456780000002024031510203000001");
}

TEST(Leitor, UltimaPosicao) {
    // Positions count from 0: in xabyab the pair occurs at 1 and 4, and the last one wins.
    EXPECT_EQ(TLeitor::UltimaPosicao("ab", "xabyab"), 4u);
    EXPECT_EQ(TLeitor::UltimaPosicao("ab", "ab"), 0u);
    EXPECT_EQ(TLeitor::UltimaPosicao("abc", "ab"), std::string::npos);
    // An empty search text gives npos, unlike std::string::rfind, which would return the length of
    // the text.
    EXPECT_EQ(TLeitor::UltimaPosicao("", "ab"), std::string::npos);
    EXPECT_EQ(TLeitor::UltimaPosicao("a", ""), std::string::npos);
}
