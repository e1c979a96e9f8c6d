// Events from data files: every example of the README is accepted by the format's JSON
// Schema (python3-jsonschema, an outside judge) and by the reader, and its events pass the
// official XSDs and xmlsec1 once signed; a table of bad files, each refused with the event
// and the field named and the container left empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dados/LeitorDados.h"
#include "events/ReinfEventos.h"
#include "events/support_reinf.h"

using namespace nv;
using namespace nv::dados;
using namespace nvteste;

namespace {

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
    for (auto p = readme.find(abre); p != std::string::npos; p = readme.find(abre, p)) {
        p += abre.size();
        const auto f = readme.find(fecha, p);
        r.push_back(readme.substr(p, f - p));
        p = f;
    }
    return r;
}

std::string CaminhoTemp(const std::string& nome) {
    return (std::filesystem::temp_directory_path() / (nome + std::to_string(::getpid()))).string();
}

}  // namespace

TEST(DadosReadme, ExemplosAceitosPeloEsquemaPeloLeitorEPelosJuizes) {
    const auto exemplos = ExemplosDoReadme();
    ASSERT_EQ(exemplos.size(), Preenchedores().size()) << "um exemplo por tipo";
    const std::string esquema = std::string(NV_SOURCE_DIR) + "/src/dados/eventos-dados.schema.json";
    std::vector<TTipoEventoReinf> tipos;
    for (std::size_t i = 0; i < exemplos.size(); ++i) {
        SCOPED_TRACE(exemplos[i]);
        const std::string arquivo = CaminhoTemp("exemplo-" + std::to_string(i) + "-");
        std::ofstream(arquivo) << exemplos[i];
        const TSaida s = Executar(
            "python3 -c 'import json,sys,jsonschema; e=json.load(open(sys.argv[1])); "
            "jsonschema.Draft202012Validator.check_schema(e); "
            "jsonschema.validate(json.load(open(sys.argv[2])), e)' '" +
            esquema + "' '" + arquivo + "'");
        EXPECT_EQ(s.rc, 0) << s.texto;

        for (TVersaoReinf versao : kVersoesOficiais) {
            TComponenteReinfTeste comp(versao);
            TReinfEventos eventos(&comp);
            const auto lidos = CarregarArquivoDados(arquivo, eventos);
            ASSERT_EQ(lidos.size(), 1u);
            if (versao == kVersoesOficiais.front()) tipos.push_back(lidos[0].Tipo);
            EXPECT_TRUE(Processado(*lidos[0].Evento)) << VersaoNome(versao);
            EXPECT_TRUE(EventoAceito(*lidos[0].Evento)) << VersaoNome(versao);
            EXPECT_LE(lidos[0].Preenchedor->Chave(*lidos[0].Evento, "001").size(), 20u);
        }
        std::filesystem::remove(arquivo);
    }
    // Each kind with a filler has its example, in container order.
    ASSERT_EQ(tipos.size(), Preenchedores().size());
    for (std::size_t i = 0; i < tipos.size(); ++i) EXPECT_EQ(tipos[i], Preenchedores()[i]->Tipo);
}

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
    EXPECT_EQ(lidos[0].Numero, 1);
    EXPECT_EQ(lidos[0].Tipo, TTipoEventoReinf::teR4099);
    EXPECT_EQ(lidos[1].Tipo, TTipoEventoReinf::teR2098);
    EXPECT_EQ(eventos.R4099()[0].Evento().infoFech.fechRet, TFechamentoRetencao::frReabertura);
    const TevtReabreEvPer& r = eventos.R2098()[0].Evento();
    EXPECT_EQ(r.ideEvento.procEmi, TProcessoEmissao::peAplicGovernamental);
    EXPECT_EQ(r.ideEvento.verProc, "ERP 7");
    EXPECT_EQ(lidos[1].Preenchedor->Chave(eventos.R2098()[0].Evento(), "001"), "10/2026");
    EXPECT_EQ(eventos.Count(), 2);
}

TEST(DadosLeitor, ArquivoRuimRecusadoComEventoECampoEConteinerVazio) {
    const std::string contri = R"("ideContri": {"nrInsc": "11222333000181"})";
    const std::string reabre =
        R"({"evento": "R-2098", "ideEvento": {"perApur": "2026-10"}, )" + contri + "}";
    auto arquivo = [&](const std::string& segundo) {
        return R"({"eventos": [)" + reabre + ", " + segundo + "]}";
    };
    struct TCaso {
        std::string texto, mensagem;
    };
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
        TReinfEventos eventos(&comp);
        try {
            CarregarDados(caso.texto, eventos);
            ADD_FAILURE() << "aceito";
        } catch (const EDadosInvalidos& e) {
            EXPECT_NE(std::string(e.what()).find(caso.mensagem), std::string::npos) << e.what();
        }
        // The first event, good, was taken back with the rest.
        EXPECT_EQ(eventos.Count(), 0);
    }
    TReinfEventos eventos(&comp);
    EXPECT_THROW(CarregarArquivoDados("/nao/existe.json", eventos), EDadosInvalidos);
}
