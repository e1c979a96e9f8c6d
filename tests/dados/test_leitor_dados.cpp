// Events from data files: every example of the README is accepted by the format's JSON
// Schema (python3-jsonschema, an outside judge) and by the reader, and its events pass the
// official XSDs and xmlsec1 once signed; a full event of each kind the ERP writes whole
// brings every field into its document; tables of bad files, each refused with the event
// and the field named and the container left empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "dados/LeitorDados.h"
#include "events/ReinfEventos.h"
#include "events/support_reinf.h"

using namespace nv;
using namespace nv::dados;
using namespace nvteste;

namespace {

// The file is read in binary, so its bytes come back unchanged. A file that can't be opened gives
// an empty string, not an error: the README test then finds no examples and stops at its count
// check, and Completos fails in json::parse, which refuses empty input.
std::string LerArquivo(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The ```json blocks of the README's section on data files.
std::vector<std::string> ExemplosDoReadme() {
    const std::string readme = LerArquivo(std::string(NV_SOURCE_DIR) + "/README.md");
    std::vector<std::string> r;
    const std::string abre = "```json\n", fecha = "```";
    // The search for the next block resumes at the closing fence of the last one. That fence is
    // not followed by json and a line break, so it is not taken for a new opening.
    for (auto p = readme.find(abre); p != std::string::npos; p = readme.find(abre, p)) {
        p += abre.size();
        const auto f = readme.find(fecha, p);
        // Both fences are left out of the piece. With no closing fence, f is npos: substr then
        // stops at the end of the text, and the next find, starting from npos, ends the loop.
        r.push_back(readme.substr(p, f - p));
        p = f;
    }
    return r;
}

// Builds a path only; no file is created. The process id keeps two test runs on one machine from
// writing over each other's files, but within one process the caller must pass different names,
// which is why the README test puts the example's index in each.
std::string CaminhoTemp(const std::string& nome) {
    return (std::filesystem::temp_directory_path() / (nome + std::to_string(::getpid()))).string();
}

}  // namespace

TEST(DadosReadme, ExemplosAceitosPeloEsquemaPeloLeitorEPelosJuizes) {
    const auto exemplos = ExemplosDoReadme();
    // The check is fatal because a README with no blocks found would otherwise pass the loops
    // below without testing anything. A new filler therefore needs its own example in the README
    // before this test passes.
    ASSERT_EQ(exemplos.size(), Preenchedores().size()) << "um exemplo por tipo";
    const std::string esquema = std::string(NV_SOURCE_DIR) + "/src/dados/eventos-dados.schema.json";
    std::vector<std::string> arquivos;
    std::string lista;
    for (std::size_t i = 0; i < exemplos.size(); ++i) {
        arquivos.push_back(CaminhoTemp("exemplo-" + std::to_string(i) + "-"));
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // text must be on disk before the Python process and the reader open the file.
        std::ofstream(arquivos.back()) << exemplos[i];
        lista += " '" + arquivos.back() + "'";
    }
    // The full events of every kind are in the format too.
    lista += " '" + std::string(NV_TEST_DATA) + "/completos.json'";
    // One interpreter judges them all; it names each file it refuses.
    const TSaida s = Executar(
        "python3 -c 'import json,sys,jsonschema\n"
        "e=json.load(open(sys.argv[1])); jsonschema.Draft202012Validator.check_schema(e)\n"
        "ruins=0\n"
        "for a in sys.argv[2:]:\n"
        "  try: jsonschema.validate(json.load(open(a)), e)\n"
        "  except jsonschema.ValidationError as x: ruins+=1; print(a, x.message)\n"
        "sys.exit(1 if ruins else 0)' '" +
        esquema + "'" + lista);
    // Not fatal on purpose of the flow below: when the schema refuses an example, the reader still
    // gets to judge them all, and the output shows which file was refused and why.
    EXPECT_EQ(s.rc, 0) << s.texto;

    // Collects the kind of each example in README order, for the comparison with the fillers after
    // the loop.
    std::vector<TTipoEventoReinf> tipos;
    for (std::size_t i = 0; i < exemplos.size(); ++i) {
        SCOPED_TRACE(exemplos[i]);
        const std::string& arquivo = arquivos[i];
        for (TVersaoReinf versao : kVersoesOficiais) {
            // A component is built for each layout version and the container is built on it, so an
            // example has to be read and accepted under each version separately, with nothing
            // carried over from the one before.
            TComponenteReinfTeste comp(versao);
            TReinfEventos eventos(&comp);
            const auto lidos = CarregarArquivoDados(arquivo, eventos);
            ASSERT_EQ(lidos.size(), 1u);
            // The inner loop reads the same example once per version, but its kind is noted only
            // in the first pass. Noting it in each pass would make the list longer than
            // Preenchedores() and fail the size check below.
            if (versao == kVersoesOficiais.front()) tipos.push_back(lidos[0].Tipo);
            EXPECT_TRUE(Processado(*lidos[0].Evento)) << VersaoNome(versao);
            EXPECT_TRUE(EventoAceito(*lidos[0].Evento)) << VersaoNome(versao);
            // The key comes from the same filler that read the event, and must fit in 20
            // characters. For comparison, the R-2098 of the next test has the key "10/2026", which
            // takes 7.
            EXPECT_LE(lidos[0].Preenchedor->Chave(*lidos[0].Evento, "001").size(), 20u);
        }
        // Removed only after the version loop, since each version opens the file again.
        std::filesystem::remove(arquivo);
    }
    // Each kind with a filler has its example, in container order.
    ASSERT_EQ(tipos.size(), Preenchedores().size());
    // The equal sizes asserted above make the index valid for both lists. The order counts too:
    // swapping two examples in the README fails here even if both are read without error.
    for (std::size_t i = 0; i < tipos.size(); ++i) EXPECT_EQ(tipos[i], Preenchedores()[i]->Tipo);
}

// The two kinds are given in the order R-4099, R-2098, so a reader that sorted them by kind would
// fail. Codes are written as plain JSON numbers (fechRet 1, procEmi 2) and must arrive as the
// matching enum values. The null in tpInsc must not cause a refusal either.
TEST(DadosLeitor, VariosEventosNaOrdemDoArquivoECodigosComoNumero) {
    TComponenteReinfTeste comp;
    TReinfEventos eventos(&comp);
    const auto lidos = CarregarDados(
        R"({"eventos": [
              {"evento": "R-4099", "ideEvento": {"perApur": "2026-11"},
               "ideContri": {"nrInsc": "11222333000181"}, "infoFech": {"fechRet": 1}},
              {"evento": "R-2098", "ideEvento": {"perApur": "2026-10", "procEmi": 2,
               "verProc": "ERP 7"}, "ideContri": {"nrInsc": "11222333000181", "tpInsc": null}}]})",
        eventos);
    ASSERT_EQ(lidos.size(), 2u);
    // Events are numbered from 1, not 0, in line with the "Evento 2" that the error messages give
    // for the second one.
    EXPECT_EQ(lidos[0].Numero, 1);
    EXPECT_EQ(lidos[0].Tipo, TTipoEventoReinf::teR4099);
    EXPECT_EQ(lidos[1].Tipo, TTipoEventoReinf::teR2098);
    // Looks in the container, not in the returned list: the number 1 in the file has to end up as
    // frReabertura in the event held there.
    EXPECT_EQ(eventos.R4099()[0].Evento().infoFech.fechRet, TFechamentoRetencao::frReabertura);
    const TevtReabreEvPer& r = eventos.R2098()[0].Evento();
    EXPECT_EQ(r.ideEvento.procEmi, TProcessoEmissao::peAplicGovernamental);
    EXPECT_EQ(r.ideEvento.verProc, "ERP 7");
    // The period "2026-10" of the file becomes "10/2026" in the key, and the "001" passed in does
    // not appear in it.
    EXPECT_EQ(lidos[1].Preenchedor->Chave(eventos.R2098()[0].Evento(), "001"), "10/2026");
    // Count covers the kinds together: one R-4099 and one R-2098 make 2. The tests of bad files
    // rely on this when they expect 0.
    EXPECT_EQ(eventos.Count(), 2);
}

TEST(DadosLeitor, ArquivoRuimRecusadoComEventoECampoEConteinerVazio) {
    const std::string contri = R"("ideContri": {"nrInsc": "11222333000181"})";
    // A valid event, placed first in the files built below. It gives the reader something to take
    // back when the second event is refused; with the bad event alone, an empty container would
    // prove little.
    const std::string reabre =
        R"({"evento": "R-2098", "ideEvento": {"perApur": "2026-10"}, )" + contri + "}";
    // Puts the given text in second place after the good event, which is why the expected messages
    // speak of event 2. The text goes in as it is, so a row can also pass something that is not an
    // object, such as 7.
    auto arquivo = [&](const std::string& segundo) {
        return R"({"eventos": [)" + reabre + ", " + segundo + "]}";
    };
    // The message is matched as a part of the exception's text, so a row may leave out the event
    // prefix and give only the field's path and the reason.
    struct TCaso {
        std::string texto, mensagem;
    };
    // The rows go from the file as a whole, to the event, to its fields. Positions in a path count
    // from 1: the single "x" in boletim is reported as boletim[1]. Types are strict: "1,00" in
    // quotes is not a number, 1.5 is not a code, and 2026-02-30 has the shape of a date but is not
    // one. A field the event does not have, such as tpAmb, is refused by name instead of being
    // ignored.
    const TCaso casos[] = {
        {"{\"eventos\": [", "JSON malformado"},
        {"[1, 2]", "O arquivo deve ser um objeto JSON"},
        {R"({"eventos": {}})", "apenas \"eventos\", uma lista"},
        {R"({"eventos": []})", "não tem nenhum evento"},
        {arquivo("7"), "Evento 2: deve ser um objeto"},
        {arquivo(R"({"ideEvento": {}})"), "Evento 2: campo evento: obrigatório"},
        {arquivo(R"({"evento": "R-5001"})"), "Evento 2 (R-5001): tipo de evento desconhecido"},
        {arquivo(R"({"evento": "R-2070"})"), "Evento 2 (R-2070): o R-2070 não tem leiaute"},
        {arquivo(R"({"evento": "R-2098", )" + contri + "}"),
         "Evento 2 (R-2098): campo ideEvento: obrigatório e ausente"},
        {arquivo(R"({"evento": "R-2098", "ideEvento": [], )" + contri + "}"),
         "Evento 2 (R-2098): campo ideEvento: deve ser um objeto"},
        {arquivo(R"({"evento": "R-2098", "ideEvento": {"perApur": ""}, )" + contri + "}"),
         "campo ideEvento.perApur: obrigatório e vazio"},
        {arquivo(R"({"evento": "R-2098", "ideEvento": {"perApur": "2026-10", "tpAmb": 1}, )" +
                 contri + "}"),
         "Evento 2 (R-2098): campo ideEvento.tpAmb: desconhecido"},
        {arquivo(R"({"evento": "R-2098", "ideEvento": {"perApur": "2026-10", "procEmi": 1.5}, )" +
                 contri + "}"),
         "campo ideEvento.procEmi: deve ser um código"},
        {arquivo(R"({"evento": "R-4099", "ideEvento": {"perApur": "2026-10"}, )" + contri +
                 R"(, "infoFech": {"fechRet": "2"}})"),
         "Evento 2 (R-4099): campo infoFech.fechRet: código \"2\" inválido (use 0 ou 1)"},
        {arquivo(
             R"({"evento": "R-4080", "ideEvento": {"perApur": "2026-10"}, )" + contri +
             R"(, "ideEstab": {"nrInscEstab": "1", "ideFont": {"cnpjFont": "1", "ideRend": []}}})"),
         "campo ideEstab.ideFont.ideRend: a lista deve ter ao menos um item"},
        {arquivo(R"({"evento": "R-4080", "ideEvento": {"perApur": "2026-10"}, )" + contri +
                 R"(, "ideEstab": {"nrInscEstab": "1", "ideFont": {"cnpjFont": "1", "ideRend": [)"
                 R"({"natRend": "20001", "infoRec": [{"dtFG": "2026-02-30", "vlrBruto": 1,)"
                 R"( "vlrBaseIR": 1, "vlrIR": 1}]}]}}})"),
         "campo ideEstab.ideFont.ideRend[1].infoRec[1].dtFG: deve ser uma data"},
        {arquivo(R"({"evento": "R-4080", "ideEvento": {"perApur": "2026-10"}, )" + contri +
                 R"(, "ideEstab": {"nrInscEstab": "1", "ideFont": {"cnpjFont": "1", "ideRend": [)"
                 R"({"natRend": "20001", "infoRec": [{"dtFG": "2026-02-03", "vlrBruto": "1,00",)"
                 R"( "vlrBaseIR": 1, "vlrIR": 1}]}]}}})"),
         "infoRec[1].vlrBruto: deve ser um número"},
        {arquivo(R"({"evento": "R-3010", "ideEvento": {"dtApuracao": "2026-10-01"}, "ideContri": )"
                 R"({"nrInsc": "1", "ideEstab": {"nrInscEstab": "1", "boletim": ["x"]}}})"),
         "campo ideContri.ideEstab.boletim[1]: deve ser um objeto"},
    };
    TComponenteReinfTeste comp;
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.texto);
        // A new container for each case, so the count checked at the end of the loop can only come
        // from this load. The component is shared by the cases.
        TReinfEventos eventos(&comp);
        try {
            CarregarDados(caso.texto, eventos);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining rows still run. An exception of another type is not caught
            // here and fails the test through GoogleTest.
            ADD_FAILURE() << "aceito";
        } catch (const EDadosInvalidos& e) {
            EXPECT_NE(std::string(e.what()).find(caso.mensagem), std::string::npos) << e.what();
        }
        // The first event, good, was taken back with the rest.
        EXPECT_EQ(eventos.Count(), 0);
    }
    TReinfEventos eventos(&comp);
    // A file that can't be opened raises the same exception type as bad content, so a caller needs
    // just one handler for both.
    EXPECT_THROW(CarregarArquivoDados("/nao/existe.json", eventos), EDadosInvalidos);
}

namespace {

// tests/dados/data/completos.json: one event of each kind with every element its layout
// has, in 2.1.2; for 2.1.1 without the elements that layout does not have.
nlohmann::json Completos(TVersaoReinf versao) {
    nlohmann::json j = nlohmann::json::parse(LerArquivo(std::string(NV_TEST_DATA) + "/completos.json"));
    // The file is written for 2.1.2, so that version gets it untouched; the pruning below is for
    // the older layout.
    if (versao == TVersaoReinf::v2_01_02) return j;
    // Held in a std::function, captured by reference, because the lambda has to call itself for
    // nested values.
    std::function<void(nlohmann::json&)> tirar = [&](nlohmann::json& v) {
        if (v.is_object()) {
            // Erasing a name the object does not have does nothing, so the list can be tried on
            // objects of any kind. It is done before the loop over the children, so no iterator is
            // alive while members are removed.
            for (const char* n : {"ideEvtAdic", "dtEscrCont", "recEmprExt", "nmEmprExt"}) v.erase(n);
            // observ of a payment (dtFG beside it); the observ of idePgto stays.
            if (v.contains("dtFG")) v.erase("observ");
        }
        // True for objects and arrays alike; iterating over an object gives its values. Plain
        // values end the recursion.
        if (v.is_structured())
            for (auto& filho : v) tirar(filho);
    };
    tirar(j);
    return j;
}

// The names of every field the event object holds, at any depth.
void NomesDosCampos(const nlohmann::json& v, std::set<std::string>& nomes) {
    // Gathers names of groups as well as of simple fields, without their path or value. A name
    // that occurs in several places enters the set once. List positions add no name of their own;
    // only the items inside are walked.
    if (v.is_object())
        for (const auto& [nome, filho] : v.items()) {
            nomes.insert(nome);
            NomesDosCampos(filho, nomes);
        }
    else if (v.is_array())
        for (const auto& filho : v) NomesDosCampos(filho, nomes);
}

}  // namespace

// A full event of each kind per layout: every element of the file reaches the signed
// document, which passes the official XSD and xmlsec1 without an alert from the writer.
TEST(DadosCompletos, CadaCampoChegaAoDocumentoAceitoNosDoisLeiautes) {
    for (TVersaoReinf versao : kVersoesOficiais) {
        SCOPED_TRACE(VersaoNome(versao));
        const nlohmann::json arquivo = Completos(versao);
        TComponenteReinfTeste comp(versao);
        // infoEFR of R-1000 belongs to a public body.
        comp.Cfg().Geral().TipoContribuinte = TContribuinte::tcOrgaoPublico;
        // The contributor type has to be set before the load below: the reader refuses infoEFR for
        // a contributor that is not a public body, as a case of the next test shows.
        TReinfEventos eventos(&comp);
        const auto lidos = CarregarDados(arquivo.dump(), eventos);
        // The loop pairs the event read at i with the entry at i of the file, so a difference in
        // size has to stop the test here.
        ASSERT_EQ(lidos.size(), arquivo["eventos"].size());
        for (std::size_t i = 0; i < lidos.size(); ++i) {
            const std::string codigo = TipoEventoCodigo(lidos[i].Tipo);
            SCOPED_TRACE(codigo);
            // Fatal, so that a refused event ends the test at once instead of adding one failure
            // for each name searched in its document.
            ASSERT_TRUE(AceitoSemAlertas(*lidos[i].Evento));
            std::set<std::string> nomes;
            NomesDosCampos(arquivo["eventos"][i], nomes);
            // This key belongs to the data file, where it selects the kind of event. It is not an
            // element of the document, so searching for it would fail.
            nomes.erase("evento");
            // The closing bracket is part of the search, so <nrInscEstab> can't pass for <nrInsc>.
            // One occurrence is enough and values are not compared: a name used in two groups
            // passes if either of them was written.
            for (const std::string& nome : nomes)
                EXPECT_NE(lidos[i].Evento->TextoXML.find("<" + nome + ">"), std::string::npos)
                    << nome;
            EXPECT_LE(lidos[i].Preenchedor->Chave(*lidos[i].Evento, "001").size(), 20u);
        }
    }
}

// Bad input of the kinds whose events the ERP writes whole: each case changes one field of
// the full event, which goes second in its file; the message names the event, its kind
// and the field's path, and nothing stays in the container.
TEST(DadosCompletos, CampoRuimRecusadoComEventoTipoECaminho) {
    using nlohmann::json;
    const std::string reabre =
        R"({"evento": "R-2098", "ideEvento": {"perApur": "2026-10"}, "ideContri": {"nrInsc": "1"}})";
    // Makes a JSON list with the same item repeated. The rows use it to go one past a limit: 100
    // items where 99 fit, 51 for 50, 26 for 25, 10 for 9, 101 for 100.
    auto repetir = [](const json& item, int vezes) { return json(std::vector<json>(vezes, item)); };
    struct TCaso {
        const char* evento;
        std::string ponteiro;  // JSON pointer inside the event; empty value: removed
        json valor;
        std::string mensagem;
        // A row names a version only when it needs the older layout. The version selects both the
        // full event to start from and the component that reads it.
        TVersaoReinf versao = TVersaoReinf::v2_01_02;
    };
    // Shared beginnings of the pointers below. JSON pointers count list items from 0 while the
    // messages count from 1, so /idePgto/0/infoPgto/0 is reported as idePgto[1].infoPgto[1].
    const std::string cad = "/infoContri/alteracao/infoCadastro";
    const std::string proc = "/infoProcesso/inclusao/ideProcesso";
    const std::string prest = "/infoServTom/ideEstabObra/idePrestServ";
    const std::string tom = "/infoServPrest/ideEstabPrest/ideTomador";
    const std::string pf = "/ideEstab/ideBenef/idePgto/0/infoPgto/0";
    const std::string pj = "/ideEstab/ideBenef/idePgto/0/infoPgto/0";
    // A default json is null, and in this table null means "remove the field". A row therefore
    // can't be used to put a null value in the event.
    const json nulo;
    const auto v211 = TVersaoReinf::v2_01_01;
    // The field reported is not necessarily the one changed. Setting tpProc to 1 makes the
    // indAutoria already present wrong, and tpIsencao 1 does the same to dtLaudo. An empty
    // exclusao next to the existing alteracao breaks the rule of a single group, so the parent
    // infoContri is named. An endExt with only cidade is reported at dscLograd.
    const TCaso casos[] = {
        {"R-1000", cad + "/contato/nmCtt", nulo,
         "Evento 2 (R-1000): campo infoContri.alteracao.infoCadastro.contato.nmCtt: obrigatório e "
         "ausente"},
        {"R-1000", "/infoContri/exclusao", json::object(),
         "Evento 2 (R-1000): campo infoContri: deve ter um, e só um, dos grupos inclusao, "
         "alteracao ou exclusao"},
        {"R-1000", cad + "/softHouse",
         repetir({{"cnpjSoftHouse", "1"}, {"nmRazao", "x"}, {"nmCont", "y"}}, 100),
         "Evento 2 (R-1000): campo infoContri.alteracao.infoCadastro.softHouse: a lista tem 100 "
         "itens; o leiaute aceita no máximo 99"},
        {"R-1000", cad + "/infoEFR", {{"ideEFR", "S"}},
         "Evento 2 (R-1000): campo infoContri.alteracao.infoCadastro.infoEFR: apenas para órgão "
         "público"},
        {"R-1000", cad + "/dtObito", "2026-02-30",
         "campo infoContri.alteracao.infoCadastro.dtObito: deve ser uma data"},
        {"R-1050", "/infoLig/alteracao/ideEntLig/tpEntLig", 5,
         "Evento 2 (R-1050): campo infoLig.alteracao.ideEntLig.tpEntLig: código \"5\" inválido "
         "(use 1, 2, 3 ou 4)"},
        {"R-1050", "/infoLig/alteracao/novaValidade/iniValid", nulo,
         "campo infoLig.alteracao.novaValidade.iniValid: obrigatório e ausente"},
        {"R-1070", proc + "/infoSusp",
         repetir({{"indSusp", "01"}, {"dtDecisao", "2026-01-10"}, {"indDeposito", "N"}}, 51),
         "Evento 2 (R-1070): campo infoProcesso.inclusao.ideProcesso.infoSusp: a lista tem 51 "
         "itens; o leiaute aceita no máximo 50"},
        {"R-1070", proc + "/tpProc", 1,
         "campo infoProcesso.inclusao.ideProcesso.indAutoria: apenas para processo judicial"},
        {"R-1070", proc + "/dadosProcJud", nulo,
         "campo infoProcesso.inclusao.ideProcesso.dadosProcJud: obrigatório e ausente"},
        {"R-2010", prest + "/nfs/0/infoTpServ",
         repetir({{"tpServico", "100000001"}, {"vlrBaseRet", 1.0}, {"vlrRetencao", 0.11}}, 10),
         "Evento 2 (R-2010): campo infoServTom.ideEstabObra.idePrestServ.nfs[1].infoTpServ: a "
         "lista tem 10 itens; o leiaute aceita no máximo 9"},
        {"R-2010", prest + "/nfs/0/vlrBruto", "10000,00",
         "Evento 2 (R-2010): campo infoServTom.ideEstabObra.idePrestServ.nfs[1].vlrBruto: deve "
         "ser um número"},
        {"R-2010", prest + "/infoProcRetPr/0/codSuspPrinc", 0,
         "idePrestServ.infoProcRetPr[1].codSuspPrinc: deve ser maior que zero"},
        {"R-2010", "/ideEvento/nrRecibo", nulo, "campo ideEvento.nrRecibo: obrigatório e ausente"},
        {"R-2020", tom + "/nrInscTomador", nulo,
         "Evento 2 (R-2020): campo infoServPrest.ideEstabPrest.ideTomador.nrInscTomador: "
         "obrigatório e ausente"},
        {"R-2020", tom + "/infoProcRetAd",
         repetir({{"tpProcRetAdic", 1}, {"nrProcRetAdic", "1"}, {"valorAdic", 1.0}}, 51),
         "ideTomador.infoProcRetAd: a lista tem 51 itens; o leiaute aceita no máximo 50"},
        {"R-2030", "/ideContri/ideEstab/recursosRec/0/nmEmprExt", "Sponsor Inc",
         "Evento 2 (R-2030): campo ideContri.ideEstab.recursosRec[1].nmEmprExt: existe apenas no "
         "leiaute 2.1.2 (configurado: 2_01_01)",
         v211},
        {"R-2030", "/ideContri/ideEstab/recursosRec/0/cnpjOrigRecurso", nulo,
         "campo ideContri.ideEstab.recursosRec[1].cnpjOrigRecurso: obrigatório e ausente", v211},
        {"R-2040", "/ideContri/ideEstab/recursosRep/0/infoRecurso", json::array(),
         "Evento 2 (R-2040): campo ideContri.ideEstab.recursosRep[1].infoRecurso: a lista deve "
         "ter ao menos um item"},
        {"R-2040", "/ideContri/ideEstab/recursosRep/0/infoProc",
         repetir({{"tpProc", 1}, {"nrProc", "123"}, {"vlrNRet", 1.0}}, 51),
         "recursosRep[1].infoProc: a lista tem 51 itens; o leiaute aceita no máximo 50"},
        {"R-2060", "/infoCPRB/ideEstab/tipoCod/0/tipoAjuste/0/dtAjuste", 202611,
         "Evento 2 (R-2060): campo infoCPRB.ideEstab.tipoCod[1].tipoAjuste[1].dtAjuste: deve "
         "ser texto"},
        {"R-2060", "/infoCPRB/ideEstab/tipoCod", json::array(),
         "campo infoCPRB.ideEstab.tipoCod: a lista deve ter ao menos um item"},
        {"R-4010", pf + "/compFP", "2026-13",
         "Evento 2 (R-4010): campo ideEstab.ideBenef.idePgto[1].infoPgto[1].compFP: deve ser um "
         "mês no formato \"AAAA-MM\""},
        {"R-4010", pf + "/rendIsento/0/tpIsencao", 1,
         "infoPgto[1].rendIsento[1].dtLaudo: apenas com tpIsencao 6"},
        {"R-4010", pf + "/detDed",
         repetir({{"indTpDeducao", 1}, {"vlrDeducao", 1.0}}, 26),
         "infoPgto[1].detDed: a lista tem 26 itens; o leiaute aceita no máximo 25"},
        {"R-4010", pf + "/infoRRA/qtdMesesRRA", 0,
         "infoPgto[1].infoRRA.qtdMesesRRA: deve ser maior que zero"},
        {"R-4010", pf + "/infoPgtoExt/endExt", {{"cidade", "Lisboa"}},
         "infoPgto[1].infoPgtoExt.endExt.dscLograd: informe dscLograd ou codPostal"},
        {"R-4010", "/ideEstab/ideBenef/ideEvtAdic", "A1",
         "Evento 2 (R-4010): campo ideEstab.ideBenef.ideEvtAdic: existe apenas no leiaute 2.1.2",
         v211},
        {"R-4010", "/ideEstab/ideBenef/idePgto/0/infoPgto/1/compFP", "2026-12",
         "infoPgto[2].compFP: deve ser o ano \"AAAA\" (indDecTerc S)"},
        {"R-4020", pj + "/retencoes", {{"vlrBaseIR", 100.0}},
         "Evento 2 (R-4020): campo ideEstab.ideBenef.idePgto[1].infoPgto[1].retencoes.vlrIR: "
         "informe ao menos um valor retido"},
        {"R-4020", "/ideEstab/ideBenef/isenImun", nulo,
         "campo ideEstab.ideBenef.isenImun: obrigatório e ausente", v211},
        {"R-4020", pj + "/infoPgtoExt/relFontPg", nulo,
         "infoPgto[1].infoPgtoExt.relFontPg: obrigatório e ausente"},
        {"R-4020", "/ideEstab/ideBenef/idePgto",
         repetir({{"natRend", "17001"},
                  {"infoPgto", json::array({{{"dtFG", "2026-11-08"}, {"vlrBruto", 1.0}}})}},
                 101),
         "campo ideEstab.ideBenef.idePgto: a lista tem 101 itens; o leiaute aceita no máximo 100"},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.mensagem);
        json evento;
        // Loaded again for each row, so a change made by one case never reaches the next.
        const json completos = Completos(caso.versao);
        for (const json& e : completos["eventos"])
            if (e["evento"] == caso.evento) evento = e;
        // Stops the test if the full file has no event of the row's kind, for instance after a
        // typing error in its code. Without an event there would be nothing for the pointer to act
        // on.
        ASSERT_FALSE(evento.is_null());
        // The contributor of these cases is a company: its R-1000 has no infoEFR.
        if (caso.ponteiro != cad + "/infoEFR" && evento.contains("infoContri"))
            evento["infoContri"]["alteracao"]["infoCadastro"].erase("infoEFR");
        const json::json_pointer p(caso.ponteiro);
        // Removal goes through the parent, by the last part of the pointer: for .../contato/nmCtt,
        // nmCtt is erased from contato. This works for members of an object, so a null row must
        // not point at a list item. Assignment also creates a missing member, which is how
        // exclusao gets in, and how nmEmprExt returns to the 2.1.1 event that Completos had
        // stripped of it.
        if (caso.valor.is_null())
            evento[p.parent_pointer()].erase(p.back());
        else
            evento[p] = caso.valor;
        TComponenteReinfTeste comp(caso.versao);
        TReinfEventos eventos(&comp);
        try {
            // The changed event goes after the good one, so messages say "Evento 2" and the
            // refusal has an earlier event to undo.
            CarregarDados(R"({"eventos": [)" + reabre + ", " + evento.dump() + "]}", eventos);
            ADD_FAILURE() << "aceito";
        } catch (const EDadosInvalidos& e) {
            EXPECT_NE(std::string(e.what()).find(caso.mensagem), std::string::npos) << e.what();
        }
        // Zero means that the good R-2098 is gone too: a file is loaded whole or not at all.
        EXPECT_EQ(eventos.Count(), 0);
    }
}
