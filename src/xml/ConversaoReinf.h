#pragma once
// Closed lists of the EFD-Reinf layouts: each value list is an enum class whose member
// order matches its code table (CodigosReinf<E>), so writing is a direct index and
// reading is a case-insensitive search. Also the layout versions, the event kinds with
// their element names and schemas, and the two web-service names.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace nv {

// Code table of a value list, in member order. Only lists that write codes have one.
template <class E>
struct CodigosReinf;

namespace detail {
constexpr char MinusculaAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

constexpr bool IguaisSemCaixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (MinusculaAscii(a[i]) != MinusculaAscii(b[i])) return false;
    return true;
}
}  // namespace detail

// Member -> code. A value outside the table (a bad cast) gives an empty code.
template <class E>
std::string CodigoReinf(E e) {
    static_assert(std::is_enum_v<E>);
    const auto& codigos = CodigosReinf<E>::codigos;
    const auto i = static_cast<std::size_t>(e);
    return i < codigos.size() ? std::string(codigos[i]) : std::string();
}

// Code -> member: the first code equal ignoring case; no match gives the first member
// with ok = false.
template <class E>
E LerCodigoReinf(std::string_view codigo, bool& ok) {
    static_assert(std::is_enum_v<E>);
    const auto& codigos = CodigosReinf<E>::codigos;
    for (std::size_t i = 0; i < codigos.size(); ++i) {
        if (detail::IguaisSemCaixa(codigo, codigos[i])) {
            ok = true;
            return static_cast<E>(i);
        }
    }
    ok = false;
    return static_cast<E>(0);
}

#define NV_CODIGOS_REINF(Tipo, ...)                                                           \
    template <>                                                                               \
    struct CodigosReinf<Tipo> {                                                               \
        static constexpr std::array codigos = std::to_array<std::string_view>({__VA_ARGS__}); \
    }

// ---------------------------------------------------------------------------------
// Lists with fixed member names.

enum class TVersaoReinf { v1_03_00, v1_03_02, v1_04_00, v1_05_00, v1_05_01, v2_01_01, v2_01_02 };
// The code of a version is its version text.
NV_CODIGOS_REINF(TVersaoReinf, "1_03_00", "1_03_02", "1_04_00", "1_05_00", "1_05_01", "2_01_01",
                 "2_01_02");

enum class TContribuinte { tcPessoaJuridica, tcOrgaoPublico, tcPessoaFisica };

// Stage of a transmission handed to the component's notification.
enum class TEventosReinf { erEnvioLote, erRetornoLote, erEnvioConsulta, erRetornoConsulta };

enum class TReinfSchema {
    schevtInfoContribuinte,
    schevtFechamento,
    schevtTabProcesso,
    schevtTomadorServicos,
    schevtPrestadorServicos,
    schevtRecursoRecebidoAssociacao,
    schevtRecursoRepassadoAssociacao,
    schevtInfoProdRural,
    schevtAquisicaoProdRural,
    schevtInfoCPRB,
    schevtPgtosDivs,
    schevtReabreEvPer,
    schevtEspDesportivo,
    schevtTotalv1,
    schevtTotalConsolidv1,
    schevtExclusao,
    schErro,
    schConsultaLoteEventos,
    schEnvioLoteEventos,
    schevt1050TabLig,
    schevt4010PagtoBeneficiarioPF,
    schevt4020PagtoBeneficiarioPJ,
    schevt4040PagtoBenefNaoIdentificado,
    schevt4080RetencaoRecebimento,
    schevt4099FechamentoDirf,
    schevtTotal,
    schevtRet,
    schevtTotalConsolid,
    schevtRetConsolid,
};

// Environment written as tpAmb; "2" is the restricted production (pre-production).
enum class TnvTipoAmbiente { taProducao, taHomologacao };
NV_CODIGOS_REINF(TnvTipoAmbiente, "1", "2");

// ---------------------------------------------------------------------------------
// Event kinds. The code of a kind is its code text ("R-1000").

enum class TTipoEventoReinf {
    teR1000,
    teR2099,
    teR1070,
    teR2010,
    teR2020,
    teR2030,
    teR2040,
    teR2050,
    teR2055,
    teR2060,
    teR2070,
    teR2098,
    teR3010,
    teR5001,
    teR5011,
    teR9000,
    teR1050,
    teR4010,
    teR4020,
    teR4040,
    teR4080,
    teR4099,
    teR9001,
    teR9005,
    teR9011,
    teR9015,
};
NV_CODIGOS_REINF(TTipoEventoReinf, "R-1000", "R-2099", "R-1070", "R-2010", "R-2020", "R-2030",
                 "R-2040", "R-2050", "R-2055", "R-2060", "R-2070", "R-2098", "R-3010", "R-5001",
                 "R-5011", "R-9000", "R-1050", "R-4010", "R-4020", "R-4040", "R-4080", "R-4099",
                 "R-9001", "R-9005", "R-9011", "R-9015");

// Web services; the code of a service is its key in the service table.
enum class TServicoReinf { svEnviarLoteEventos, svConsultarLoteEventos };
NV_CODIGOS_REINF(TServicoReinf, "EnviarLoteEventos", "ConsultarLoteEventos");

// ---------------------------------------------------------------------------------
// Value lists of the event fields.

enum class TTipoInscricao { tiCNPJ, tiCPF, tiCAEPF, tiCNO };
NV_CODIGOS_REINF(TTipoInscricao, "1", "2", "3", "4");

enum class TProcessoEmissao { peNaoInformado, peAplicContribuinte, peAplicGovernamental };
NV_CODIGOS_REINF(TProcessoEmissao, "0", "1", "2");

enum class TIndicadorRetificacao { irOriginal, irRetificacao };
NV_CODIGOS_REINF(TIndicadorRetificacao, "1", "2");

// Operation group of a table event.
enum class TOperacaoTabela { otInclusao, otAlteracao, otExclusao };
NV_CODIGOS_REINF(TOperacaoTabela, "inclusao", "alteracao", "exclusao");

enum class TClassificacaoTributaria {
    ct00,
    ct01,
    ct02,
    ct03,
    ct04,
    ct06,
    ct07,
    ct08,
    ct09,
    ct10,
    ct11,
    ct13,
    ct14,
    ct21,
    ct22,
    ct60,
    ct70,
    ct80,
    ct85,
    ct99
};
NV_CODIGOS_REINF(TClassificacaoTributaria, "00", "01", "02", "03", "04", "06", "07", "08", "09",
                 "10", "11", "13", "14", "21", "22", "60", "70", "80", "85", "99");

enum class TIndicadorEscrituracao { ieNaoObrigada, ieObrigada };
NV_CODIGOS_REINF(TIndicadorEscrituracao, "0", "1");

enum class TIndicadorDesoneracao { idNaoAplicavel, idAplicavel };
NV_CODIGOS_REINF(TIndicadorDesoneracao, "0", "1");

enum class TIndicadorAcordoIsencaoMulta { aiSemAcordo, aiComAcordo };
NV_CODIGOS_REINF(TIndicadorAcordoIsencaoMulta, "0", "1");

enum class TSituacaoPJ { spNormal, spExtincao, spFusao, spCisao, spIncorporacao };
NV_CODIGOS_REINF(TSituacaoPJ, "0", "1", "2", "3", "4");

enum class TSimNao { snSim, snNao };
NV_CODIGOS_REINF(TSimNao, "S", "N");

enum class TTipoProcesso { tpAdministrativo, tpJudicial };
NV_CODIGOS_REINF(TTipoProcesso, "1", "2");

enum class TIndicadorAutoria { iaContribuinte, iaOutraEntidade };
NV_CODIGOS_REINF(TIndicadorAutoria, "1", "2");

enum class TIndicadorSuspensao {
    is01,
    is02,
    is03,
    is04,
    is05,
    is08,
    is09,
    is10,
    is11,
    is12,
    is13,
    is90,
    is92
};
NV_CODIGOS_REINF(TIndicadorSuspensao, "01", "02", "03", "04", "05", "08", "09", "10", "11", "12",
                 "13", "90", "92");

enum class TIndicadorObra { ioNaoEObra, ioEmpreitadaTotal, ioEmpreitadaParcial };
NV_CODIGOS_REINF(TIndicadorObra, "0", "1", "2");

enum class TIndicadorCPRB { icNaoContribuinte, icContribuinte };
NV_CODIGOS_REINF(TIndicadorCPRB, "0", "1");

enum class TTipoRepasse { tr1, tr2, tr3, tr4, tr5 };
NV_CODIGOS_REINF(TTipoRepasse, "1", "2", "3", "4", "5");

enum class TIndicadorComercializacao { ico1, ico7, ico8, ico9 };
NV_CODIGOS_REINF(TIndicadorComercializacao, "1", "7", "8", "9");

enum class TIndicadorAquisicao { iaq1, iaq2, iaq3, iaq4, iaq5, iaq6, iaq7 };
NV_CODIGOS_REINF(TIndicadorAquisicao, "1", "2", "3", "4", "5", "6", "7");

enum class TTipoAjuste { taReducao, taAcrescimo };
NV_CODIGOS_REINF(TTipoAjuste, "0", "1");

enum class TCodigoAjuste { ca1, ca2, ca3, ca4, ca5, ca6, ca7, ca8, ca9, ca10, ca11 };
NV_CODIGOS_REINF(TCodigoAjuste, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11");

enum class TIndicadorNIF { nif1, nif2, nif3 };
NV_CODIGOS_REINF(TIndicadorNIF, "1", "2", "3");

enum class TTipoDeducao { td1, td2, td3, td4, td5, td7, td8 };
NV_CODIGOS_REINF(TTipoDeducao, "1", "2", "3", "4", "5", "7", "8");

enum class TTipoIsencao {
    tis1,
    tis2,
    tis3,
    tis4,
    tis5,
    tis6,
    tis7,
    tis8,
    tis9,
    tis10,
    tis11,
    tis99
};
NV_CODIGOS_REINF(TTipoIsencao, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "99");

enum class TIndicadorPeriodoReferencia { ipr1, ipr2 };
NV_CODIGOS_REINF(TIndicadorPeriodoReferencia, "1", "2");

enum class TOrigemRecurso { orProprios, orTerceiros };
NV_CODIGOS_REINF(TOrigemRecurso, "1", "2");

enum class TTipoCompeticao { tcoOficial, tcoNaoOficial };
NV_CODIGOS_REINF(TTipoCompeticao, "1", "2");

enum class TCategoriaEvento { ceInternacional, ceInterestadual, ceEstadual, ceLocal };
NV_CODIGOS_REINF(TCategoriaEvento, "1", "2", "3", "4");

enum class TTipoIngresso { tin1, tin2, tin3, tin4 };
NV_CODIGOS_REINF(TTipoIngresso, "1", "2", "3", "4");

enum class TTipoReceita { tre1, tre2, tre3, tre4, tre5 };
NV_CODIGOS_REINF(TTipoReceita, "1", "2", "3", "4", "5");

enum class TRelacaoDependente { rd1, rd2, rd3, rd6, rd8, rd9, rd10, rd11, rd12, rd99 };
NV_CODIGOS_REINF(TRelacaoDependente, "1", "2", "3", "6", "8", "9", "10", "11", "12", "99");

enum class TTipoEntidadeLigada { tel1, tel2, tel3, tel4 };
NV_CODIGOS_REINF(TTipoEntidadeLigada, "1", "2", "3", "4");

// The first member writes an empty code, so an optional isenImun is left out.
enum class TIsencaoImunidade { iiNaoInformado, ii1, ii2, ii3 };
NV_CODIGOS_REINF(TIsencaoImunidade, "", "1", "2", "3");

enum class TFechamentoRetencao { frFechamento, frReabertura };
NV_CODIGOS_REINF(TFechamentoRetencao, "0", "1");

enum class TIndicadorExistenciaInfo { iei1, iei2, iei3 };
NV_CODIGOS_REINF(TIndicadorExistenciaInfo, "1", "2", "3");

enum class TPeriodoQuinzenal { pq1, pq2 };
NV_CODIGOS_REINF(TPeriodoQuinzenal, "1", "2");

enum class TPeriodoDecendial { pd1, pd2, pd3 };
NV_CODIGOS_REINF(TPeriodoDecendial, "1", "2", "3");

enum class TPeriodoSemanal { ps1, ps2, ps3, ps4, ps5 };
NV_CODIGOS_REINF(TPeriodoSemanal, "1", "2", "3", "4", "5");

#undef NV_CODIGOS_REINF

// ---------------------------------------------------------------------------------
// Layout versions.

std::string VersaoReinfTexto(TVersaoReinf v);  // "2_01_02"
std::string VersaoReinfNome(TVersaoReinf v);   // member name, "v2_01_02"
double VersaoReinfNumero(TVersaoReinf v);      // 2.22 (2.x numbers are 2.21 and 2.22)
std::string VersaoReinfChave(TVersaoReinf v);  // the number as in service-table keys, "2.22"
// From a member name as the settings and the command line write it ("v2_01_02"),
// ignoring case; anything else gives v1_03_00 with ok = false.
TVersaoReinf LerVersaoReinf(std::string_view nome, bool& ok);

// ---------------------------------------------------------------------------------
// Event kinds.

std::string TipoEventoCodigo(TTipoEventoReinf t);    // "R-1000"
std::string TipoEventoElemento(TTipoEventoReinf t);  // "evtInfoContri"
TReinfSchema TipoEventoSchema(TTipoEventoReinf t);
// From a code text ("R-4010"), ignoring case.
TTipoEventoReinf TipoEventoPorCodigo(std::string_view codigo, bool& ok);
// The first kind in member order whose '<' + element name occurs in the text; none
// gives teR1000 with ok = false.
TTipoEventoReinf TipoEventoPorXML(std::string_view texto, bool& ok);
// The same with '[' + element name + ']'.
TTipoEventoReinf TipoEventoPorIni(std::string_view texto, bool& ok);

// Schema name: the member name without "sch" ("evtInfoContribuinte").
std::string SchemaNome(TReinfSchema s);
// Beginning of the name of the schema's file in the official package (before "-v" and
// the version): the schema's name, except where the package names the file after the
// event code too (evt2055AquisicaoProdRural).
std::string SchemaArquivo(TReinfSchema s);

// ---------------------------------------------------------------------------------
// Services.

std::string ServicoReinfTexto(TServicoReinf s);
TServicoReinf LerServicoReinf(std::string_view texto, bool& ok);
TReinfSchema ServicoReinfSchema(TServicoReinf s);

}  // namespace nv
