#pragma once
// Payment records loaded from a CSV file into CTBREINF_4010 or CTBREINF_4020. The first
// line names the table's columns (any order, any case); the others are records. Fields
// are separated by ';' (or by ',' when the header has no ';'), with the usual double
// quotes around a field that holds the separator, a quote or a line break. Every line
// is read and checked first, with the editors' checks (nature, date, CPF/CNPJ check
// digits, amounts, key already present) and a key that repeats in the file; only a file
// without a single refused line is written, all of it in one transaction.
#include <string>
#include <vector>

#include "workflow/BancoDados.h"
#include "workflow/RegistrosPagamento.h"

namespace nv {

// The columns a file must name; the others take the value of an empty field.
// RI_EMP may be left out (the company of the import).
std::vector<std::string> ColunasObrigatorias(const TLayoutPagamento& layout);

struct TErroImportacao {
    int Linha = 0;       // line of the file (1: the header); 0 for the file as a whole
    std::string Coluna;  // column named by the header; empty when about the whole line
    std::string Motivo;
    // "linha 3, coluna RI_VLR_BRU: valor não numérico: 12,3x"
    std::string Texto() const;
};

struct TResultadoImportacao {
    std::vector<TErroImportacao> Erros;  // empty when the records were written
    int Gravados = 0;
};

// Imports the text of a CSV file for company `empresa` (R-4010 or R-4020). Nothing is
// written when any line is refused or the database refuses the writing.
TResultadoImportacao ImportarPagamentos(TBancoDados& banco, TTipoEventoReinf evento,
                                        const std::string& empresa, const std::string& csv);

}  // namespace nv
