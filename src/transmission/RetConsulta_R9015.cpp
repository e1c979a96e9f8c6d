/*
 * Reads an R-9015 answer into evtRetCons, either from the evtRetCons group or from a bare Reinf
 * answer. The event carries the same five period lists twice, in full under infoCR_CNR and
 * shortened under infoTotalCR. One template reads them all, driven by a name suffix and a table of
 * member pointers. The groups are taken level by level from one shared reader, so each extraction
 * must come before the reads that depend on it.
 */
#include "transmission/RetConsulta_R9015.h"

namespace nv {

using namespace retorno;

namespace {

// Where the fields of one period kind go; `periodo` is null for the monthly items.
template <class Item>
struct TCamposPeriodo {
    std::string sufixo;  // Men, Qui, Dec, Sem, Dia
    std::string Item::*periodo;
    std::string Item::*cr;
    // These six pointers have the same type and are filled by position in LerListas, so a swapped
    // pair would still compile and put amounts in the wrong fields.
    double Item::*inf;
    double Item::*calc;
    double Item::*dctf;
    double Item::*suspInf;
    double Item::*suspCalc;
    double Item::*suspDctf;
};

// `completo`: every field (infoCR_CNR); otherwise only the period, the collection code
// and the two DCTF amounts (infoTotalCR).
template <class Item, class Lista>
void LerPeriodos(TLeitor& l, int n, const TCamposPeriodo<Item>& c, bool completo, Lista& lista) {
    const std::string& s = c.sufixo;
    // The suffix builds each element name: "Qui" reads totApurQui items with perApurQui, CRQui,
    // vlrCRQuiDCTF and vlrCRQuiSuspDCTF.
    LerRepetidos(l, n, "totApur" + s, lista, [&](Item& i) {
        // The test is needed because "Men" passes a null member pointer, which must not be
        // dereferenced.
        if (c.periodo) i.*c.periodo = Texto(l, "perApur" + s);
        i.*c.cr = Texto(l, "CR" + s);
        i.*c.dctf = Valor(l, "vlrCR" + s + "DCTF");
        i.*c.suspDctf = Valor(l, "vlrCR" + s + "SuspDCTF");
        // Leaves only the current item; its remaining amounts and natRend are not read.
        if (!completo) return;
        i.*c.inf = Valor(l, "vlrCR" + s + "Inf");
        i.*c.calc = Valor(l, "vlrCR" + s + "Calc");
        i.*c.suspInf = Valor(l, "vlrCR" + s + "SuspInf");
        i.*c.suspCalc = Valor(l, "vlrCR" + s + "SuspCalc");
        // The published schemas spell the fortnightly one vlrCRQuisSuspCalc.
        if (s == "Qui" && i.*c.suspCalc == 0) i.*c.suspCalc = Valor(l, "vlrCRQuisSuspCalc");
        i.natRend = Texto(l, "natRend");
    });
}

// Destino must have the five lists under these names and with these item types. Its level 2 group
// has to be extracted first, because the lists are looked for at level 3.
template <class Destino>
void LerListas(TLeitor& l, bool completo, Destino& d) {
    using namespace r9015;
    using Men = TtotApurMenCollectionItem;
    using Qui = TtotApurQuiCollectionItem;
    using Dec = TtotApurDecCollectionItem;
    using Sem = TtotApurSemCollectionItem;
    using Dia = TtotApurDiaCollectionItem;
    LerPeriodos(l, 3,
                TCamposPeriodo<Men>{"Men", nullptr, &Men::CRMen, &Men::vlrCRMenInf,
                                    &Men::vlrCRMenCalc, &Men::vlrCRMenDCTF, &Men::vlrCRMenSuspInf,
                                    &Men::vlrCRMenSuspCalc, &Men::vlrCRMenSuspDCTF},
                completo, d.totApurMen);
    LerPeriodos(l, 3,
                TCamposPeriodo<Qui>{"Qui", &Qui::perApurQui, &Qui::CRQui, &Qui::vlrCRQuiInf,
                                    &Qui::vlrCRQuiCalc, &Qui::vlrCRQuiDCTF, &Qui::vlrCRQuiSuspInf,
                                    &Qui::vlrCRQuiSuspCalc, &Qui::vlrCRQuiSuspDCTF},
                completo, d.totApurQui);
    LerPeriodos(l, 3,
                TCamposPeriodo<Dec>{"Dec", &Dec::perApurDec, &Dec::CRDec, &Dec::vlrCRDecInf,
                                    &Dec::vlrCRDecCalc, &Dec::vlrCRDecDCTF, &Dec::vlrCRDecSuspInf,
                                    &Dec::vlrCRDecSuspCalc, &Dec::vlrCRDecSuspDCTF},
                completo, d.totApurDec);
    LerPeriodos(l, 3,
                TCamposPeriodo<Sem>{"Sem", &Sem::perApurSem, &Sem::CRSem, &Sem::vlrCRSemInf,
                                    &Sem::vlrCRSemCalc, &Sem::vlrCRSemDCTF, &Sem::vlrCRSemSuspInf,
                                    &Sem::vlrCRSemSuspCalc, &Sem::vlrCRSemSuspDCTF},
                completo, d.totApurSem);
    LerPeriodos(l, 3,
                TCamposPeriodo<Dia>{"Dia", &Dia::perApurDia, &Dia::CRDia, &Dia::vlrCRDiaInf,
                                    &Dia::vlrCRDiaCalc, &Dia::vlrCRDiaDCTF, &Dia::vlrCRDiaSuspInf,
                                    &Dia::vlrCRDiaSuspCalc, &Dia::vlrCRDiaSuspDCTF},
                completo, d.totApurDia);
}

// Expects evtRetCons to be extracted at level 1 already. Each level 2 group is optional, and a
// missing one leaves its part of the record unchanged.
void LerEvtRetCons(TLeitor& l, r9015::TevtRetCons& evt) {
    LerCabecalhoConsolidado(l, evt.Id, evt.ideEvento, evt.ideContri, evt.ideStatus);

    if (!l.ExtrairGrupo(2, "infoRecEv").empty()) {
        r9015::TInfoRecEv& r = evt.infoRecEv;
        r.nrRecArqBase = Texto(l, "nrRecArqBase");
        r.nrProtLote = Texto(l, "nrProtLote");
        r.dhProcess = DataHora(l, "dhProcess");
        r.dhRecepcao = DataHora(l, "dhRecepcao");
        r.tpEv = Texto(l, "tpEv");
        r.idEv = Texto(l, "idEv");
        r.hash = Texto(l, "hash");
        r.fechRet = Codigo<TFechamentoRetencao>(l, "fechRet");
    }

    if (!l.ExtrairGrupo(2, "infoCR_CNR").empty()) {
        r9015::TinfoCR_CNR& c = evt.infoCR_CNR;
        c.nrRecArqBase = Texto(l, "nrRecArqBase");
        c.indExistInfo = Codigo<TIndicadorExistenciaInfo>(l, "indExistInfo");
        c.identEscritDCTF = Texto(l, "identEscritDCTF");
        LerListas(l, true, c);
    }
    if (!l.ExtrairGrupo(2, "infoTotalCR").empty()) LerListas(l, false, evt.infoTotalCR);
}

}  // namespace

bool TRetConsulta_R9015::LerR9015() {
    try {
        TLeitor& l = Leitor;
        // Starts again from the whole text, whatever group an earlier read left behind. The record
        // itself is not cleared here, so a reused object can keep older values.
        l.Grupo = l.Arquivo;
        XML = l.Arquivo;
        if (!l.ExtrairGrupo(1, "evtRetCons").empty()) {
            LerEvtRetCons(l, evtRetCons);
        } else if (!l.ExtrairGrupo(1, "Reinf").empty()) {
            LerRespostaReinf(l, evtRetCons.ideStatus, evtRetCons.retornoEventos,
                             [](r9015::TRetornoEventosCollectionItem&) {});
        }
        return true;
    } catch (...) {
        // Any exception ends here as false, and what was read before it stays in evtRetCons, which
        // may then be only partly filled.
        return false;
    }
}

}  // namespace nv
