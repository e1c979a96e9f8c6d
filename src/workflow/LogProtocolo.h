#pragma once
// The protocol log (CTBREINF_PROTOCOL): one row per event sent, and the last row of an
// event shown beside its preview row; and the text of a lot return for the memo
// "Dados de Retorno Eventos".
#include <map>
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

// PR_COD of an event: the preview key as it is, except R-2099 and R-4099 (a period
// MM/YYYY stored as MMYYYY), R-2060 (the text of its period field stored as MM/YY) and
// the kinds with one event per party and period: R-2010 ("MM/YYYY" + supplier code),
// R-4010 ("MM/YYYY" + CPF) and R-4020 ("MM/YYYY" + CNPJ) are stored as MMYYYY followed
// by the party, so that each event has a row of its own and a receipt of one period is
// never taken for another's. The lookup uses the same key, so the preview of these kinds
// finds what the sends logged.
std::string ChaveProtocolo(const std::string& codigoEvento, const std::string& chave);

// Situation of a log row (its 8th column, PR_SIT), which the program keeps up to date
// as the tax authority answers.
inline constexpr const char* kSituacaoEnviado = "0";   // sent, result not known yet
inline constexpr const char* kSituacaoAceito = "1";    // accepted; PR_RECIBO has the receipt
inline constexpr const char* kSituacaoRecusado = "2";  // refused with occurrences
inline constexpr const char* kSituacaoExcluido = "3";  // removed by an accepted R-9000

// One row of the log, as the program writes it.
struct TLinhaProtocolo {
    std::string Empresa;    // PR_EMP
    std::string Registro;   // PR_REG, the event code
    std::string Chave;      // PR_COD, already in ChaveProtocolo form
    std::string Data;       // PR_DAT, text in the command line's date format
    std::string Hora;       // PR_HOR, "hh:nn:ss"
    std::string Seq;        // PR_SEQ, "yyyymmdd hh:nn:ss"
    std::string Protocolo;  // PR_PROTOCOL
    std::string Situacao = kSituacaoEnviado;  // PR_SIT
    std::string Recibo;                       // PR_RECIBO
};
// The date, time and stamp columns of `momento`.
void MomentoDaLinha(TLinhaProtocolo& linha, const TDataHora& momento, const std::string& formato);
// Inserts the row in its own transaction, every value bound. Raises EBancoDados.
void InserirLinhaProtocolo(TBancoDados& banco, const TLinhaProtocolo& linha);
// Puts the tax authority's result on the row of (company, code, key, protocol, stamp):
// the situation and, when accepted, the receipt. Its own transaction; the number of rows
// changed (0 when the row is not there). Raises EBancoDados.
int GravarResultadoProtocolo(TBancoDados& banco, const TLinhaProtocolo& linha);
// Marks the rows of the company holding `recibo` as removed (an R-9000 of that receipt
// was accepted). Raises EBancoDados.
int MarcarReciboExcluido(TBancoDados& banco, const std::string& codEmpresa,
                         const std::string& recibo);

// The receipt in force for (company, code, key as the log stores it): that of the newest
// row with a receipt that has not been removed; empty when there is none. Raises EBancoDados.
std::string ReciboAtual(TBancoDados& banco, const std::string& codEmpresa,
                        const std::string& codigoEvento, const std::string& chave);

// The situation of a row in words, for the consultation screen and reports.
std::string TextoSituacao(const std::string& situacao);

// A row of the log, as the consultation screen lists it.
struct TLinhaRegistrada {
    std::string Chave;      // PR_COD
    std::string Data;       // PR_DAT + " " + PR_HOR
    std::string Protocolo;  // PR_PROTOCOL
    std::string Situacao;   // PR_SIT
    std::string Recibo;     // PR_RECIBO
    std::string Seq;        // PR_SEQ
};
// The company's rows of `codigoEvento` stamped on `desde` or later, newest first.
// Raises EBancoDados.
std::vector<TLinhaRegistrada> LinhasDoLog(TBancoDados& banco, const std::string& codEmpresa,
                                          const std::string& codigoEvento, const TDataHora& desde);

// Every row of the company's events of `codigoEvento` of the period "MM/YYYY" (the
// period is part of the key), in the order they were sent. Raises EBancoDados.
std::vector<TLinhaRegistrada> LinhasDoPeriodo(TBancoDados& banco, const std::string& codEmpresa,
                                              const std::string& codigoEvento,
                                              const std::string& periodo);

// A receipt in force, as the exclusion offers it.
struct TReciboRegistrado {
    std::string Recibo;
    std::string Chave;  // PR_COD
    std::string Data;   // PR_DAT + " " + PR_HOR, as the preview shows it
};
// The receipts in force of the company's events of `codigoEvento` in the period
// "MM/YYYY", one per key, newest first. Raises EBancoDados.
std::vector<TReciboRegistrado> RecibosDoPeriodo(TBancoDados& banco, const std::string& codEmpresa,
                                                const std::string& codigoEvento,
                                                const std::string& periodo);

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

// UltimoProtocolo of each of `chaves` (keys as a preview gives them) from one read of the
// log: the company's rows of the event code whose key starts as all of theirs do (the
// period, for the kinds keyed by period and party), newest first, the first row of each
// key kept. Keys without a row are left out. The read is served by an index on
// CTBREINF_PROTOCOL (PR_EMP, PR_REG, PR_COD). Raises EBancoDados.
std::map<std::string, TColunasProtocolo> UltimosProtocolos(TBancoDados& banco,
                                                           const std::string& codEmpresa,
                                                           const std::string& titulo,
                                                           const std::vector<std::string>& chaves);

// "dd/mm/yyyy hh:nn:ss"; the date alone when the time is midnight; empty for the zero
// date.
std::string TextoDataHora(const TDataHora& momento);

// The lines that the lot return appends to "Dados de Retorno Eventos".
std::vector<std::string> ExibirRetornoLote(const TRetEnvioLote& retorno);

}  // namespace nv
