// R-1050 from a data file.
#include "dados/PreenchedoresDados.h"
#include "events/evtTabLig.h"

namespace nv::dados {
namespace {

void Preencher(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtTabLig&>(evento);
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEvento(g, e.ideEvento); });
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri); });
    LerInfoTabela(c, "infoLig", e.Operacao, e.infoLig, [&](TCampos& op, TOperacaoTabela o) {
        op.Grupo("ideEntLig", Obrigatorio, [&](TCampos& g) {
            TideEntLig& ent = e.infoLig.ideEntLig;
            // An exclusion names the entity by its CNPJ and validity only.
            if (o != TOperacaoTabela::otExclusao)
                g.Ler("tpEntLig", ent.tpEntLig, Obrigatorio);
            g.Ler("cnpjLig", ent.cnpjLig, Obrigatorio);
            LerValidade(g, ent.iniValid, ent.fimValid);
        });
    });
}

// The related entity's CNPJ.
std::string Chave(TReinfEvento& evento, const std::string&) {
    return static_cast<TevtTabLig&>(evento).infoLig.ideEntLig.cnpjLig;
}

}  // namespace

extern const TPreenchedor kPreencherR1050{TTipoEventoReinf::teR1050, Preencher, Chave};

}  // namespace nv::dados
