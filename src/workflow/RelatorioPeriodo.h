#pragma once
// The period report: what the protocol log holds for the events of one period, per event
// kind (key, protocol, date and time, receipt, status), with the totals the tax
// authority computed (R-9001, R-9005, R-9011, R-9015, kept with the log when the lot's
// answer came) beside the amounts the ERP sent, and every difference marked. The PDF
// form is written by the report writer of the programs (src/relatorio).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "workflow/BancoDados.h"
#include "workflow/LotesPendentes.h"
#include "xml/Moeda.h"

namespace nv {

// The amounts an event of `registro` ("R-2010") carries that the tax authority's totals
// can be set against, element name to decimal text (summed over the event).
std::map<std::string, std::string> TotaisDoEvento(const std::string& registro,
                                                  const std::string& xml);

// One total: the ERP's amount and the tax authority's; either may be missing (not kept,
// or no answer yet).
struct TTotalComparado {
    std::string Nome;
    std::optional<TMoeda> ERP;
    std::optional<TMoeda> Receita;
    bool Diferente() const { return ERP && Receita && *ERP != *Receita; }
};

struct TLinhaRelatorio {
    std::string Chave;      // PR_COD
    std::string Descricao;  // what the key names (period, supplier, beneficiary)
    std::string Protocolo;
    std::string DataHora;
    std::string Recibo;
    std::string Situacao;  // in words
    // Empty when the answer is not kept (a send before the answers were kept, or a lot
    // still waiting for its result).
    std::vector<TTotalComparado> Totais;
};

struct TGrupoRelatorio {
    std::string Registro;  // "R-2010"
    std::string Nome;      // what the event kind is
    std::vector<TLinhaRelatorio> Linhas;
};

struct TRelatorioPeriodo {
    std::string Empresa;  // code
    std::string NomeEmpresa;
    std::string CNPJ;
    std::string Periodo;  // "MM/YYYY"
    std::vector<TGrupoRelatorio> Grupos;

    bool Vazio() const { return Grupos.empty(); }
    int Diferencas() const;
};

// The report of the company's period "MM/YYYY" from the log and the answers kept
// (`retornos`: the lots of TLotesPendentes on ArquivoRetornosGuardados; only those logged
// in this database count). Kinds without rows in the period are left out; an empty
// report means nothing was sent. Raises EBancoDados, ENvException for a period that is
// not "MM/YYYY".
TRelatorioPeriodo MontarRelatorio(TBancoDados& banco, const std::string& codEmpresa,
                                  const std::string& periodo,
                                  const std::vector<TLotePendente>& retornos);

// The text of an amount in the report: "1.234,56".
std::string TextoValorRelatorio(const TMoeda& valor);

}  // namespace nv
