/*
 * Fills the return record of a single event, either contribution totals (evtTotal) or withholding
 * totals (evtRet). LerEvtTotal continues on a reader the caller has already placed and lets
 * exceptions through, while LerEvtRet starts from its own text and turns them into false. Both
 * read a group's own fields first and then its sub-groups one level further down, because
 * extracting a group changes what the next field read sees. Missing groups are skipped and leave
 * their defaults in place.
 */
#include "transmission/RetEventos.h"

namespace nv {

using namespace retorno;

// The RTom group must be the one current at nivel - 1, as it is when LerEvtTotal calls this last
// in its RTom block.
void LerInfoCRTom(TLeitor& l, int nivel, TinfoCRTomCollection& lista) {
    LerRepetidos(l, nivel, "infoCRTom", lista, [&](TinfoCRTomCollectionItem& i) {
        i.CRTom = Texto(l, "CRTom");
        i.VlrCRTom = Valor(l, "VlrCRTom");
        i.VlrCRTomSusp = Valor(l, "VlrCRTomSusp");
    });
}

// The lambda runs once per group found, with that group current in the reader, so the plain field
// names refer to this item alone.
void LerRRecRepAD(TLeitor& l, int nivel, TRRecRepADCollection& lista) {
    LerRepetidos(l, nivel, "RRecRepAD", lista, [&](TRRecRepADCollectionItem& i) {
        i.cnpjAssocDesp = Texto(l, "cnpjAssocDesp");
        i.vlrTotalRep = Valor(l, "vlrTotalRep");
        i.vlrTotalRet = Valor(l, "vlrTotalRet");
        i.vlrTotalNRet = Valor(l, "vlrTotalNRet");
        i.CRRecRepAD = Texto(l, "CRRecRepAD");
        i.vlrCRRecRepAD = Valor(l, "vlrCRRecRepAD");
        i.vlrCRRecRepADSusp = Valor(l, "vlrCRRecRepADSusp");
    });
}

// The three contributions come first as assessed and then as suspended amounts; CRComl and its two
// amounts belong to the same item.
void LerRComl(TLeitor& l, int nivel, TRComlCollection& lista) {
    LerRepetidos(l, nivel, "RComl", lista, [&](TRComlCollectionItem& i) {
        i.vlrCPApur = Valor(l, "vlrCPApur");
        i.vlrRatApur = Valor(l, "vlrRatApur");
        i.vlrSenarApur = Valor(l, "vlrSenarApur");
        i.vlrCPSusp = Valor(l, "vlrCPSusp");
        i.vlrRatSusp = Valor(l, "vlrRatSusp");
        i.vlrSenarSusp = Valor(l, "vlrSenarSusp");
        i.CRComl = Texto(l, "CRComl");
        i.vlrCRComl = Valor(l, "vlrCRComl");
        i.vlrCRComlSusp = Valor(l, "vlrCRComlSusp");
    });
}

// The collection code stays text, as in the other lists, so leading zeros would survive.
void LerRAquis(TLeitor& l, int nivel, TRAquisCollection& lista) {
    LerRepetidos(l, nivel, "RAquis", lista, [&](TRAquisCollectionItem& i) {
        i.CRAquis = Texto(l, "CRAquis");
        i.vlrCRAquis = Valor(l, "vlrCRAquis");
        i.vlrCRAquisSusp = Valor(l, "vlrCRAquisSusp");
    });
}

// codRec is the one field of these lists read as an integer; the collection code CRCPRB beside it
// is text.
void LerRCPRB(TLeitor& l, int nivel, TRCPRBCollection& lista) {
    LerRepetidos(l, nivel, "RCPRB", lista, [&](TRCPRBCollectionItem& i) {
        i.codRec = Inteiro(l, "codRec");
        i.vlrCPApurTotal = Valor(l, "vlrCPApurTotal");
        i.vlrCPRBSusp = Valor(l, "vlrCPRBSusp");
        i.CRCPRB = Texto(l, "CRCPRB");
        i.vlrCRCPRB = Valor(l, "vlrCRCPRB");
        i.vlrCRCPRBSusp = Valor(l, "vlrCRCPRBSusp");
    });
}

// On entry the evtTotal group must be the current one, at level n. The lot reader calls this with
// n = 4 for an ordinary answer, so the sub-groups are at 5, 6 and 7.
void LerEvtTotal(TLeitor& l, int n, TEvtTotal& evt) {
    // Must come first: the extractions below replace the current group, and the id would then be
    // looked for in the wrong one.
    evt.Id = IdDoGrupo(l.Grupo);

    if (!l.ExtrairGrupo(n + 1, "ideEvento").empty()) evt.ideEvento.perApur = Texto(l, "perApur");
    if (!l.ExtrairGrupo(n + 1, "ideContri").empty()) LerIdeContri(l, evt.ideContri);
    // The && opens ideStatus only after ideRecRetorno was found, so it is searched for inside that
    // group. The occurrences are one level below ideStatus, hence n + 3.
    if (!l.ExtrairGrupo(n + 1, "ideRecRetorno").empty() &&
        !l.ExtrairGrupo(n + 2, "ideStatus").empty())
        LerIdeStatus(l, n + 3, evt.ideStatus);

    if (!l.ExtrairGrupo(n + 1, "infoRecEv").empty()) {
        TInfoRecEv& r = evt.infoRecEv;
        r.nrRecArqBase = Texto(l, "nrRecArqBase");
        r.nrProtEntr = Texto(l, "nrProtEntr");
        // Either date may raise when malformed; the fields read before it are kept and the totals
        // below are then not reached.
        r.dhProcess = DataHora(l, "dhProcess");
        r.dhRecepcao = DataHora(l, "dhRecepcao");
        r.tpEv = Texto(l, "tpEv");
        r.idEv = Texto(l, "idEv");
        r.hash = Texto(l, "hash");
    }

    // Without infoTotal there is nothing left to read, and the header data above still stands.
    if (l.ExtrairGrupo(n + 1, "infoTotal").empty()) return;
    TinfoTotal& t = evt.infoTotal;
    // Read while infoTotal is still current, before its sub-groups are opened.
    t.nrRecArqBase = Texto(l, "nrRecArqBase");

    if (!l.ExtrairGrupo(n + 2, "RTom").empty()) {
        t.RTom.cnpjPrestador = Texto(l, "cnpjPrestador");
        t.RTom.vlrTotalBaseRet = Valor(l, "vlrTotalBaseRet");
        t.RTom.vlrTotalRetPrinc = Valor(l, "vlrTotalRetPrinc");
        t.RTom.vlrTotalRetAdic = Valor(l, "vlrTotalRetAdic");
        t.RTom.vlrTotalNRetPrinc = Valor(l, "vlrTotalNRetPrinc");
        t.RTom.vlrTotalNRetAdic = Valor(l, "vlrTotalNRetAdic");
        // Comes after the scalar fields of RTom, because reading the list moves the reader on to
        // the infoCRTom groups.
        LerInfoCRTom(l, n + 3, t.RTom.infoCRTom);
    }
    // RPrest has the same amount names as RTom. Extracting it first is what makes the reads below
    // refer to RPrest and not to the group before.
    if (!l.ExtrairGrupo(n + 2, "RPrest").empty()) {
        t.RPrest.tpInscTomador = Codigo<TTipoInscricao>(l, "tpInscTomador");
        t.RPrest.nrInscTomador = Texto(l, "nrInscTomador");
        t.RPrest.vlrTotalBaseRet = Valor(l, "vlrTotalBaseRet");
        t.RPrest.vlrTotalRetPrinc = Valor(l, "vlrTotalRetPrinc");
        t.RPrest.vlrTotalRetAdic = Valor(l, "vlrTotalRetAdic");
        t.RPrest.vlrTotalNRetPrinc = Valor(l, "vlrTotalNRetPrinc");
        t.RPrest.vlrTotalNRetAdic = Valor(l, "vlrTotalNRetAdic");
    }
    // These four lists are siblings of RTom and RPrest, so they use level n + 2 and are searched
    // inside infoTotal, still held at n + 1.
    LerRRecRepAD(l, n + 2, t.RRecRepAD);
    LerRComl(l, n + 2, t.RComl);
    LerRAquis(l, n + 2, t.RAquis);
    LerRCPRB(l, n + 2, t.RCPRB);
    // A single group and not a list: it is extracted once and fills one record.
    if (!l.ExtrairGrupo(n + 2, "RRecEspetDesp").empty()) {
        TRRecEspetDesp& r = t.RRecEspetDesp;
        r.vlrReceitaTotal = Valor(l, "vlrReceitaTotal");
        r.vlrCPApurTotal = Valor(l, "vlrCPApurTotal");
        r.vlrCPSuspTotal = Valor(l, "vlrCPSuspTotal");
        r.CRRecEspetDesp = Texto(l, "CRRecEspetDesp");
        r.vlrCRRecEspetDesp = Valor(l, "vlrCRRecEspetDesp");
        r.vlrCRRecEspetDespSusp = Valor(l, "vlrCRRecEspetDespSusp");
    }
}

namespace {

// One period group of R-9005: the collection code, the bases and the income nature sit
// directly in the group; the four tax values may sit in the tax sub-group, so they are
// looked for anywhere inside the period group.
template <class Item, class Trib>
void LerPeriodo(const TLeitor& l, const std::string& sufixo, Item& i, std::string& cr, double& base,
                double& baseSusp, Trib& trib, double Trib::*inf, double Trib::*calc,
                double Trib::*suspInf, double Trib::*suspCalc) {
    // The field names are built from the suffix: with "Qui" the reads are CRQui, vlrBaseCRQui,
    // vlrBaseCRQuiSusp, vlrCRQuiInf and so on. The member pointers say which field of the
    // differently named tax structs receives each value, so one template serves all five periods.
    cr = Texto(l, "CR" + sufixo);
    base = Valor(l, "vlrBaseCR" + sufixo);
    baseSusp = Valor(l, "vlrBaseCR" + sufixo + "Susp");
    i.natRend = Texto(l, "natRend");
    trib.*inf = Valor(l, "vlrCR" + sufixo + "Inf");
    trib.*calc = Valor(l, "vlrCR" + sufixo + "Calc");
    trib.*suspInf = Valor(l, "vlrCR" + sufixo + "SuspInf");
    trib.*suspCalc = Valor(l, "vlrCR" + sufixo + "SuspCalc");
}

// Expects ideEstab as the current group at n - 1. The five lists are independent: a period that is
// absent leaves its list as it was.
void LerTotApur(TLeitor& l, int n, r9005::TideEstab& e) {
    using namespace r9005;
    // The monthly group has no period field of its own, unlike the four below.
    LerRepetidos(l, n, "totApurMen", e.totApurMen, [&](TtotApurMenCollectionItem& i) {
        auto& t = i.totApurTribMen;
        LerPeriodo(l, "Men", i, i.CRMen, i.vlrBaseCRMen, i.vlrBaseCRMenSusp, t,
                   &TtotApurTribMen::vlrCRMenInf, &TtotApurTribMen::vlrCRMenCalc,
                   &TtotApurTribMen::vlrCRMenSuspInf, &TtotApurTribMen::vlrCRMenSuspCalc);
    });
    LerRepetidos(l, n, "totApurQui", e.totApurQui, [&](TtotApurQuiCollectionItem& i) {
        // The period is read here and not in LerPeriodo because its type differs: a code for Qui,
        // Dec and Sem, plain text for Dia.
        i.perApurQui = Codigo<TPeriodoQuinzenal>(l, "perApurQui");
        auto& t = i.totApurTribQui;
        LerPeriodo(l, "Qui", i, i.CRQui, i.vlrBaseCRQui, i.vlrBaseCRQuiSusp, t,
                   &TtotApurTribQui::vlrCRQuiInf, &TtotApurTribQui::vlrCRQuiCalc,
                   &TtotApurTribQui::vlrCRQuiSuspInf, &TtotApurTribQui::vlrCRQuiSuspCalc);
    });
    // The suffix and the four member pointers must name the same period; a suffix that does not
    // match would look up fields that this group does not have.
    LerRepetidos(l, n, "totApurDec", e.totApurDec, [&](TtotApurDecCollectionItem& i) {
        i.perApurDec = Codigo<TPeriodoDecendial>(l, "perApurDec");
        auto& t = i.totApurTribDec;
        LerPeriodo(l, "Dec", i, i.CRDec, i.vlrBaseCRDec, i.vlrBaseCRDecSusp, t,
                   &TtotApurTribDec::vlrCRDecInf, &TtotApurTribDec::vlrCRDecCalc,
                   &TtotApurTribDec::vlrCRDecSuspInf, &TtotApurTribDec::vlrCRDecSuspCalc);
    });
    LerRepetidos(l, n, "totApurSem", e.totApurSem, [&](TtotApurSemCollectionItem& i) {
        i.perApurSem = Codigo<TPeriodoSemanal>(l, "perApurSem");
        auto& t = i.totApurTribSem;
        LerPeriodo(l, "Sem", i, i.CRSem, i.vlrBaseCRSem, i.vlrBaseCRSemSusp, t,
                   &TtotApurTribSem::vlrCRSemInf, &TtotApurTribSem::vlrCRSemCalc,
                   &TtotApurTribSem::vlrCRSemSuspInf, &TtotApurTribSem::vlrCRSemSuspCalc);
    });
    LerRepetidos(l, n, "totApurDia", e.totApurDia, [&](TtotApurDiaCollectionItem& i) {
        // Kept as text and not converted to a code type.
        i.perApurDia = Texto(l, "perApurDia");
        auto& t = i.totApurTribDia;
        LerPeriodo(l, "Dia", i, i.CRDia, i.vlrBaseCRDia, i.vlrBaseCRDiaSusp, t,
                   &TtotApurTribDia::vlrCRDiaInf, &TtotApurTribDia::vlrCRDiaCalc,
                   &TtotApurTribDia::vlrCRDiaSuspInf, &TtotApurTribDia::vlrCRDiaSuspCalc);
    });
}

}  // namespace

// Levels are fixed here because evtRet is the root of its own text: header groups at 2, ideEstab
// at 3, the period lists at 4.
bool TevtRet::LerEvtRet() {
    try {
        // Copied before parsing, so the text is kept even when the read fails.
        XML = Leitor.Arquivo;
        TLeitor& l = Leitor;
        // Text without evtRet counts as a successful read with nothing filled in beyond XML.
        if (l.ExtrairGrupo(1, "evtRet").empty()) return true;
        // Has to follow the extraction directly, since it takes the id from the group that is
        // current now.
        LerCabecalhoConsolidado(l, Id, ideEvento, ideContri, ideStatus);

        if (!l.ExtrairGrupo(2, "infoRecEv").empty()) {
            infoRecEv.nrRecArqBase = Texto(l, "nrRecArqBase");
            infoRecEv.nrProtLote = Texto(l, "nrProtLote");
            infoRecEv.dhProcess = DataHora(l, "dhProcess");
            infoRecEv.dhRecepcao = DataHora(l, "dhRecepcao");
            infoRecEv.tpEv = Texto(l, "tpEv");
            infoRecEv.idEv = Texto(l, "idEv");
            infoRecEv.hash = Texto(l, "hash");
        }

        // A return with status and receipt but no totals is valid, so this leaves with true.
        if (l.ExtrairGrupo(2, "infoTotal").empty()) return true;
        infoTotal.nrRecArqBase = Texto(l, "nrRecArqBase");
        if (l.ExtrairGrupo(3, "ideEstab").empty()) return true;
        r9005::TideEstab& e = infoTotal.ideEstab;
        // The establishment and beneficiary fields are read before LerTotApur, which moves the
        // reader on to the period groups.
        e.tpInsc = Codigo<TTipoInscricao>(l, "tpInsc");
        e.nrInsc = Texto(l, "nrInsc");
        e.nrInscBenef = Texto(l, "nrInscBenef");
        e.nmBenef = Texto(l, "nmBenef");
        e.ideEvtAdic = Texto(l, "ideEvtAdic");
        LerTotApur(l, 4, e);
        return true;
    } catch (...) {
        // The exception stops here, so a bad date in this event does not reach the lot reader that
        // called it.
        return false;
    }
}

}  // namespace nv
