#pragma once
// Field types shared by the XML writer (TGerador) and reader (TLeitor).
// The numeric value of each member is its code.

namespace nv {

enum class TTipoCampoXML {
    tcxTexto = 0,
    tcxInteiro = 1,
    tcxData = 2,
    tcxDataHora = 3,
    tcxDigitos = 4,
    tcxDec2 = 5,
    tcxDec3 = 6,
    tcxDec4 = 7,
    tcxDec5 = 8,
    tcxDec6 = 9,
    tcxReservado = 10,
    tcxDec8 = 11,
    tcxDec10 = 12,
    tcxHora = 13,
    tcxDataCompacta = 14,
    tcxHoraCompacta = 15,
    tcxDataBR = 16,
    tcxDataHoraCompacta = 17,
    tcxLogico = 18,
    tcxTextoBruto = 19,
    tcxTextoZeros = 20,
    tcxInteiro64 = 21,
    tcxDec1 = 22,
};

}  // namespace nv
