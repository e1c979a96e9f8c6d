#include "workflow/ColetaPagamentos.h"

#include <map>
#include <random>
#include <stdexcept>

#include "workflow/Coleta.h"

namespace nv {

namespace {

// Sequences an event Id can end with (five digits, 0 asking for a random one).
constexpr int kSequencias = 99999;

TDataHora DataEvento(const QDate& d) {
    return d.isValid() ? TDataHora::Data(d.year(), d.month(), d.day()) : TDataHora::Zero();
}

// Identification shared by both kinds (the Id's sequence is given by Agrupar): a first sending of
// the period by the company's own application, the company as contributor and as establishment.
template <class TEvento>
void Identificacao(TEvento& ev, const TDadosEmpresa& empresa, const std::string& periodo) {
    ev.ideEvento.indRetif = TIndicadorRetificacao::irOriginal;
    ev.ideEvento.perApur = PerApur(periodo);
    ev.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    ev.ideEvento.verProc = "1.0";
    ev.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    ev.ideContri.nrInsc = empresa.EmitCNPJ;
    ev.ideEstab.tpInscEstab = TTipoInscricao::tiCNPJ;
    ev.ideEstab.nrInscEstab = empresa.EmitCNPJ;
}

// The payment group of the record's nature in the event, a new one for a nature the
// event does not have yet.
template <class TIdePgtoCollection>
auto& PagamentosDaNatureza(TIdePgtoCollection& idePgto, const std::string& natRend) {
    for (std::size_t i = 0; i < idePgto.Count(); ++i)
        if (idePgto[i].natRend == natRend) return idePgto[i];
    auto& novo = idePgto.New();
    novo.natRend = natRend;
    return novo;
}

// One event per beneficiary, in the order of their first record; `preencher` adds the
// record to its event (the new one when `novo`).
template <class TLista, class TPreencher>
void Agrupar(const std::vector<TRegistroPagamento>& registros, TLista& lista,
             std::vector<std::vector<TChavePagamento>>& origens, TPreencher preencher) {
    lista.Clear();
    origens.clear();
    std::map<std::string, int> eventoDoBeneficiario;
    for (const TRegistroPagamento& r : registros) {
        const TChavePagamento chave = r.Chave();
        const auto [it, novo] =
            eventoDoBeneficiario.emplace(chave.Documento, static_cast<int>(lista.Count()));
        if (novo) {
            lista.New();
            origens.emplace_back();
        }
        preencher(lista.Evento(it->second), r, novo);
        origens[static_cast<std::size_t>(it->second)].push_back(chave);
    }
    // The events of one generation are made within the same second and differ only by the
    // sequence that ends their Id: consecutive ones from a random start, so that no two share
    // an Id (the tax authority refuses the second as a duplicate), as random ones could.
    thread_local std::mt19937 gerador{std::random_device{}()};
    const int inicio = std::uniform_int_distribution<int>(0, kSequencias - 1)(gerador);
    for (int i = 0; i < lista.Count(); ++i)
        lista.Evento(i).Sequencia = (inicio + i) % kSequencias + 1;
}

}  // namespace

TColetaPagamentos::TColetaPagamentos(TNvReinf& reinf, TBancoDados& banco,
                                     const TEmpresaAtual& empresa,
                                     const TEntradasRequisicao& entradas)
    : FReinf(reinf), FBanco(banco), FEmpresa(empresa), FEntradas(entradas) {}

const std::vector<std::vector<TChavePagamento>>& TColetaPagamentos::RegistrosDosEventos(
    TTipoEventoReinf tipo) const {
    if (tipo == TTipoEventoReinf::teR4010) return FEventos4010;
    if (tipo == TTipoEventoReinf::teR4020) return FEventos4020;
    throw std::invalid_argument("Sem registros de pagamento para o evento " +
                                TipoEventoCodigo(tipo));
}

void TColetaPagamentos::PreencherR4010() {
    const std::string& periodo = FEntradas.comp_4010;
    const TDadosEmpresa& empresa = FEmpresa.Dados;

    Agrupar(TPagamentos(FBanco, TTipoEventoReinf::teR4010).Periodo(FEmpresa.CodEmpresa, periodo),
            FReinf.Eventos().ReinfEventos().R4010(), FEventos4010,
            [&](r4010::TevtRetPF& ev, const TRegistroPagamento& r, bool novo) {
                r4010::TideBenef& benef = ev.ideEstab.ideBenef;
                if (novo) {
                    Identificacao(ev, empresa, periodo);
                    benef.cpfBenef = r.Texto("RI_CPF");
                    benef.nmBenef = r.Texto("RI_NOM");
                }
                // The dependants of every record, each CPF once.
                for (int n = 1; n <= 5; ++n) {
                    const std::string p = "RI_DE" + std::to_string(n);
                    const std::string cpf = AparaTexto(r.Texto(p + "_CPF"));
                    if (cpf.empty()) continue;
                    bool repetido = false;
                    for (std::size_t i = 0; i < benef.ideDep.Count(); ++i)
                        repetido = repetido || benef.ideDep[i].cpfDep == cpf;
                    if (repetido) continue;
                    const int item = r.Inteiro(p + "_TIP");
                    r4010::TideDepCollectionItem& dep = benef.ideDep.New();
                    dep.cpfDep = cpf;
                    dep.relDep = RelacaoDoItem(item);
                    if (item == kItemAgregado) dep.descrDep = r.Texto(p + "_DES");
                }
                r4010::TinfoPgtoCollectionItem& info =
                    PagamentosDaNatureza(benef.idePgto, r.Texto("RI_REN_COD")).infoPgto.New();
                info.dtFG = DataEvento(r.Data("RI_REN_DAT"));
                info.compFP = info.dtFG;
                if (r.Sim("RI_13")) info.indDecTerc = "S";
                info.vlrRendBruto = r.Valor("RI_VLR_BRU");
                info.vlrRendTrib = r.Valor("RI_VLR_TRI");
                info.vlrIR = r.Valor("RI_VLR_IR");
                if (r.Sim("RI_RRA")) info.indRRA = "S";
            });
}

void TColetaPagamentos::PreencherR4020() {
    const std::string& periodo = FEntradas.comp_4020;
    const TDadosEmpresa& empresa = FEmpresa.Dados;
    // "No exemption or immunity" is code 1 in layout 2.1.1, where the element is required;
    // layout 2.1.2 has no such code and leaves the element out for it.
    const TIsencaoImunidade isenImun =
        FReinf.Configuracoes().Geral().VersaoDF == TVersaoReinf::v2_01_01
            ? TIsencaoImunidade::ii1
            : TIsencaoImunidade::iiNaoInformado;

    Agrupar(TPagamentos(FBanco, TTipoEventoReinf::teR4020).Periodo(FEmpresa.CodEmpresa, periodo),
            FReinf.Eventos().ReinfEventos().R4020(), FEventos4020,
            [&](r4020::TevtRetPJ& ev, const TRegistroPagamento& r, bool novo) {
                r4020::TideBenef& benef = ev.ideEstab.ideBenef;
                if (novo) {
                    Identificacao(ev, empresa, periodo);
                    benef.cnpjBenef = r.Texto("RI_CNPJ");
                    benef.nmBenef = r.Texto("RI_NOM");
                    benef.isenImun = isenImun;
                }
                r4020::TinfoPgtoCollectionItem& info =
                    PagamentosDaNatureza(benef.idePgto, r.Texto("RI_REN_COD")).infoPgto.New();
                info.dtFG = DataEvento(r.Data("RI_REN_DAT"));
                info.vlrBruto = r.Valor("RI_VLR_BRU");
                r4020::Tretencoes& ret = info.retencoes;
                ret.vlrBaseIR = r.Valor("RI_VLR_BAS");
                ret.vlrIR = r.Valor("RI_VLR_IR");
                auto positivo = [&](const char* coluna) {
                    const double v = r.Valor(coluna);
                    return v > 0 ? v : 0.0;
                };
                ret.vlrBaseAgreg = positivo("RI_AGR_BAS");
                ret.vlrAgreg = positivo("RI_AGREG");
                ret.vlrBaseCSLL = positivo("RI_CSL_BAS");
                ret.vlrCSLL = positivo("RI_CSLL");
                ret.vlrBaseCofins = positivo("RI_COF_BAS");
                ret.vlrCofins = positivo("RI_COFINS");
                ret.vlrBasePP = positivo("RI_PIS_BAS");
                ret.vlrPP = positivo("RI_PIS");
            });
}

}  // namespace nv
