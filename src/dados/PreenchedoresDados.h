#pragma once
// The kinds a data file can hold. Each kind has one small filler (Preencher<kind>.cpp):
// how its JSON groups become the event's members, and the key of its row in the ERP's
// protocol log. Adding a kind is writing that file and naming it in Preenchedores().
#include <functional>
#include <string>
#include <vector>

#include "dados/CamposDados.h"
#include "events/ComumReinf.h"
#include "events/ReinfEvento.h"
#include "xml/ConversaoReinf.h"

namespace nv::dados {

struct TPreenchedor {
    TTipoEventoReinf Tipo;
    // Reads the event's groups (the fields beside "evento") into the new event.
    void (*Preencher)(TCampos& campos, TReinfEvento& evento);
    // PR_COD of the event's row in the protocol log (at most 20 characters);
    // `empresa` is the ERP's company code.
    std::string (*Chave)(TReinfEvento& evento, const std::string& empresa);
};

// Every kind with a filler, in container order.
const std::vector<const TPreenchedor*>& Preenchedores();
// Null for a kind without one.
const TPreenchedor* PreenchedorDe(TTipoEventoReinf tipo);

// The blocks every kind shares. procEmi defaults to 1 (the contributor's application)
// and verProc to this program's version; tpAmb always comes from the settings.
void LerIdeEvento(TCampos& c, TIdeEvento& ide);
void LerIdeEventoPeriodico(TCampos& c, TIdeEvento2& ide);  // indRetif, nrRecibo, perApur
void LerIdeEventoApuracao(TCampos& c, TIdeEvento3& ide);   // indRetif, nrRecibo, dtApuracao
// tpInsc (default 1) and nrInsc; the legal nature only where the layout has it.
void LerIdeContri(TCampos& c, TideContri& ide, bool comInfoComplContri = false);
// The process groups of the kinds that withhold income tax only.
void LerInfoProcRetIR(TCampos& c, TinfoProcRetIRCollection& lista);

// The information group `grupo` of a table event (R-1000, R-1050, R-1070): one of its
// operation groups inclusao, alteracao or exclusao, `ler` reading that group's contents;
// an alteration may also close with novaValidade.
void LerInfoTabela(TCampos& c, const char* grupo, TOperacaoTabela& operacao,
                   TComNovaValidade& info,
                   const std::function<void(TCampos&, TOperacaoTabela)>& ler);
// iniValid (required) and fimValid of a validity group.
void LerValidade(TCampos& c, std::string& iniValid, std::string& fimValid);

// Refuses the field `nome`, when given, unless the configured layout is 2.1.2: the
// element does not exist in the earlier layouts, and leaving it out would drop the value.
void SoNoLeiaute212(TCampos& c, const char* nome, const TReinfEvento& evento);

// "2024-03" as "032024", the period part of most keys.
std::string MesAno(const std::string& perApur);

}  // namespace nv::dados
