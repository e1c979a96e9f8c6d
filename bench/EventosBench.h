#pragma once
// What the benchmark programs share: the R-4010 event they make by the thousand (two
// dependants and two payments each, beneficiary `i`) and the process figures.
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "events/evtRetPF.h"

namespace nv::bench {

inline void Preencher(r4010::TevtRetPF& e, int i) {
    char cpf[16];
    std::snprintf(cpf, sizeof cpf, "%011d", 10000000 + i);
    // Sequence 1 is left to the contributor's R-1000 that bench_envio sends first: two
    // events of the same second and sequence would have the same Id.
    e.Sequencia = i % 99998 + 2;
    e.ideEvento.indRetif = TIndicadorRetificacao::irOriginal;
    e.ideEvento.perApur = "2026-11";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "bench 1.0";
    e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    e.ideContri.nrInsc = "11222333000181";
    e.ideEstab.tpInscEstab = TTipoInscricao::tiCNPJ;
    e.ideEstab.nrInscEstab = "11222333000181";
    auto& benef = e.ideEstab.ideBenef;
    benef.cpfBenef = cpf;
    benef.nmBenef = "Beneficiario de Teste " + std::to_string(i);
    for (int d = 0; d < 2; ++d) {
        auto& dep = benef.ideDep.New();
        char cpfDep[16];
        std::snprintf(cpfDep, sizeof cpfDep, "%011d", 50000000 + i * 2 + d);
        dep.cpfDep = cpfDep;
        dep.relDep = d == 0 ? TRelacaoDependente::rd1 : TRelacaoDependente::rd3;
    }
    auto& pgto = benef.idePgto.New();
    pgto.natRend = "10001";
    for (int p = 0; p < 2; ++p) {
        auto& info = pgto.infoPgto.New();
        info.dtFG = TDataHora::Data(2026, 11, 5 + p * 15);
        info.vlrRendBruto = 4850.37 + i % 100;
        info.vlrRendTrib = 4100.12 + i % 100;
        info.vlrIR = 312.45;
        auto& ded = info.detDed.New();
        ded.indTpDeducao = TTipoDeducao::td1;
        ded.vlrDeducao = 518.25;
    }
}

inline double PicoMemoriaMB() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss / 1024.0;
}

}  // namespace nv::bench
