#pragma once
// The protocol log (CTBREINF_PROTOCOL): one row per event sent, and the last row of an
// event shown beside its preview row; and the text of a lot return for the memo
// "Dados de Retorno Eventos".
#include <string>
#include <vector>

#include "transmission/RetEnvioLote.h"
#include "workflow/BancoDados.h"
#include "xml/Valor.h"

namespace nv {

// Columns 2 to 4 of a preview row; all empty when the log has nothing for the row.
struct TColunasProtocolo {
    std::string Protocolo;  // "ULTIMO PROTOCOLO": PR_PROTOCOL
    std::string Data;       // "DATA": PR_DAT ("dd/mm/yyyy") + " " + PR_HOR
    std::string Recibo;     // "RECIBO": PR_RECIBO
    bool Encontrado = false;
};

// The event code of a preview title: its first six characters ("R-2010").
std::string CodigoEventoDoTitulo(const std::string& titulo);

// PR_COD of an event: the preview key as it is, except R-2099, R-4010, R-4020 and R-4099
// (a period MM/YYYY stored as MMYYYY) and R-2060 (the text of its period field stored as
// MM/YY). The lookup uses the same key, so the preview of these kinds finds what the
// sends logged.
std::string ChaveProtocolo(const std::string& codigoEvento, const std::string& chave);

// The protocol logged for a send: nrProtEntr of the last event's evtTotal; failing
// that (the R-4000 series answers with evtRet) its nrProtLote; failing that (a 2.x
// reception answer) the lot's protocoloEnvio. Empty for an event refused without one.
std::string ProtocoloDoRetorno(const TRetEnvioLote& retorno);

// Inserts one row, in its own transaction, every value bound: company, event code
// (first six characters of `titulo`), ChaveProtocolo, `momento`'s date in the command
// line's date format, its time "hh:nn:ss", the stamp "yyyymmdd hh:nn:ss", the
// protocol, "0", and an empty receipt. False when the row could not be written (the
// transaction is rolled back; UltimoErro of the database tells why): the send itself
// succeeded and has been shown, so the caller does not raise.
bool GravarProtocolo(TBancoDados& banco, const std::string& codEmpresa, const std::string& titulo,
                     const std::string& chave, const std::string& protocolo,
                     const TDataHora& momento = Agora());

// The newest row of (company, event code of `titulo`, ChaveProtocolo). Raises
// EBancoDados.
TColunasProtocolo UltimoProtocolo(TBancoDados& banco, const std::string& codEmpresa,
                                  const std::string& titulo, const std::string& chave);

// "dd/mm/yyyy hh:nn:ss"; the date alone when the time is midnight; empty for the zero
// date.
std::string TextoDataHora(const TDataHora& momento);

// The lines that the lot return appends to "Dados de Retorno Eventos".
std::vector<std::string> ExibirRetornoLote(const TRetEnvioLote& retorno);

}  // namespace nv
