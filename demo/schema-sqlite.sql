-- Demo ERP database, SQLite: the tables the EFD-Reinf desktop reads and writes,
-- with the columns, widths and keys the ERP (an Oracle schema) uses.
-- CNPJ and CPF are kept as the ERP keeps them: punctuated in the company and supplier
-- registers ("99.999.999/9999-99", "999.999.999-99"), bare digits in the payment records.
-- Dates are ISO text "yyyy-mm-dd"; the checks refuse any other form and days that the
-- month does not have, as a DATE column would ('+0 days' makes SQLite normalise them,
-- so that 2026-02-30 no longer reads back the same). The program hands them over as
-- text in the date format of its command line, which for this database is "yyyy-mm-dd",
-- so that text comparison orders them.
-- Amounts are NUMERIC with two decimal places; rates are percentages.

-- Companies, with the contact person of R-1000 and the responsible person of R-2099/R-4099.
CREATE TABLE CTBEMPR2 (
    E_CO          VARCHAR(3)  NOT NULL,  -- company code
    E_NO          VARCHAR(60) NOT NULL,  -- company name
    E_CGC         VARCHAR(18),           -- CNPJ, punctuated
    E_RNO         VARCHAR(70),           -- contact person: name
    E_RCI         VARCHAR(14),           -- contact person: CPF, punctuated
    E_DDD         VARCHAR(4),            -- contact person: area code
    E_TEL         VARCHAR(10),           -- contact person: phone, digits
    E_TEX         VARCHAR(13),           -- contact person: mobile with area code, digits
    E_EMAIL       VARCHAR(60),           -- contact person: e-mail
    E_NOC         VARCHAR(70),           -- responsible person: name
    E_CIC         VARCHAR(14),           -- responsible person: CPF, punctuated
    E_CONT_EMAIL  VARCHAR(60),           -- responsible person: e-mail
    CONSTRAINT PK_CTBEMPR2 PRIMARY KEY (E_CO)
);

-- Establishments of a company.
CREATE TABLE CTBFILIAL (
    F_EMP  VARCHAR(3)  NOT NULL,  -- company code
    F_COD  VARCHAR(3)  NOT NULL,  -- establishment code
    F_NO   VARCHAR(60),           -- establishment name
    CONSTRAINT PK_CTBFILIAL PRIMARY KEY (F_EMP, F_COD)
);

-- Fiscal years and the chart of accounts each one uses.
CREATE TABLE CTBEXERC (
    E_EMP  VARCHAR(3) NOT NULL,  -- company code
    E_ANO  INTEGER    NOT NULL,  -- fiscal year
    E_PCO  VARCHAR(3) NOT NULL,  -- chart-of-accounts code
    CONSTRAINT PK_CTBEXERC PRIMARY KEY (E_EMP, E_ANO)
);

-- Charts of accounts; CPRB revenue accounts carry C_CPRB = 'S' and an activity code.
CREATE TABLE CTBCONTA (
    C_PC        VARCHAR(3)  NOT NULL,              -- chart-of-accounts code
    C_CO        VARCHAR(10) NOT NULL,              -- account code
    C_CL        VARCHAR(30) NOT NULL,              -- classifier (1.1.1.01.001)
    C_DE        VARCHAR(60) NOT NULL,              -- description
    C_CPRB      CHAR(1)     NOT NULL DEFAULT 'N',  -- 'S': revenue subject to CPRB
    C_CPRB_TAB  VARCHAR(8),                        -- activity code of REINF_TABELA09
    CONSTRAINT PK_CTBCONTA PRIMARY KEY (C_PC, C_CO)
);
CREATE INDEX IX_CTBCONTA_CPRB ON CTBCONTA (C_PC, C_CPRB);

-- Reinf table 09: activities subject to CPRB and their rates.
CREATE TABLE REINF_TABELA09 (
    T09_COD  VARCHAR(8)   NOT NULL,  -- activity code
    T09_DES  VARCHAR(200),           -- description
    T09_ALI  NUMERIC(7,4) NOT NULL,  -- CPRB rate, percent
    CONSTRAINT PK_REINF_TABELA09 PRIMARY KEY (T09_COD)
);

-- Monthly credits and debits per company, establishment, year and account.
CREATE TABLE CTBSALD2 (
    S_EMP    VARCHAR(3)  NOT NULL,
    S_FIL    VARCHAR(3)  NOT NULL,
    S_ANO    INTEGER     NOT NULL,
    S_CON    VARCHAR(10) NOT NULL,
    S_CRE01  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_CRE02  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_CRE03  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_CRE04  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_CRE05  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_CRE06  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_CRE07  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_CRE08  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_CRE09  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_CRE10  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_CRE11  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_CRE12  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_DEB01  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_DEB02  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_DEB03  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_DEB04  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_DEB05  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_DEB06  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_DEB07  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_DEB08  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_DEB09  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_DEB10  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_DEB11  NUMERIC(17,2) NOT NULL DEFAULT 0,
    S_DEB12  NUMERIC(17,2) NOT NULL DEFAULT 0,
    CONSTRAINT PK_CTBSALD2 PRIMARY KEY (S_EMP, S_FIL, S_ANO, S_CON)
);

-- Suppliers; F_CG holds a punctuated CNPJ (F_TIP 'J') or CPF (F_TIP 'F').
CREATE TABLE ESTFORNE (
    F_CO   VARCHAR(6)  NOT NULL,  -- supplier code
    F_NO   VARCHAR(60) NOT NULL,  -- name
    F_TIP  CHAR(1)     NOT NULL,  -- 'J' legal entity, 'F' individual
    F_CG   VARCHAR(18),           -- CNPJ or CPF, punctuated
    CONSTRAINT PK_ESTFORNE PRIMARY KEY (F_CO)
);

-- Purchase invoices (entries). Warehouse '001', entry type 0 are the ordinary purchases.
CREATE TABLE ESTENTRA (
    D_EMP  VARCHAR(3)  NOT NULL,  -- company code
    D_ALM  VARCHAR(3)  NOT NULL,  -- warehouse
    D_TIP  INTEGER     NOT NULL,  -- entry type
    D_FOR  VARCHAR(6)  NOT NULL,  -- supplier code
    D_ENT  INTEGER     NOT NULL,  -- entry number
    D_DOC  VARCHAR(15) NOT NULL,  -- invoice number
    D_EMI  VARCHAR(10) NOT NULL CHECK (date(D_EMI, '+0 days') IS D_EMI),  -- emission date
    D_VLR  NUMERIC(15,2) NOT NULL DEFAULT 0,  -- invoice total
    CONSTRAINT PK_ESTENTRA PRIMARY KEY (D_EMP, D_ALM, D_TIP, D_ENT)
);
CREATE INDEX IX_ESTENTRA_EMI ON ESTENTRA (D_EMP, D_ALM, D_TIP, D_EMI);

-- Withholding complement of a service invoice (R-2010).
CREATE TABLE CTBREINF_NF_COMPL (
    NFC_EMP   VARCHAR(3)  NOT NULL,
    NFC_ALM   VARCHAR(3)  NOT NULL,
    NFC_FOR   VARCHAR(6)  NOT NULL,
    NFC_DOC   VARCHAR(15) NOT NULL,
    NFC_SER   VARCHAR(5)  NOT NULL,  -- invoice series
    NFC_EMI   VARCHAR(10) NOT NULL CHECK (date(NFC_EMI, '+0 days') IS NFC_EMI),  -- emission date
    NFC_TIP   VARCHAR(9)  NOT NULL,  -- service type (Reinf table 06)
    NFC_IND   CHAR(1)     NOT NULL,  -- '0': provider not subject to CPRB
    NFC_VLR1  NUMERIC(15,2) NOT NULL DEFAULT 0,  -- gross value, also the withholding base
    NFC_VLR2  NUMERIC(15,2) NOT NULL DEFAULT 0,  -- principal withholding
    NFC_VLR3  NUMERIC(15,2) NOT NULL DEFAULT 0,  -- withholding on subcontracted services
    NFC_VLR4  NUMERIC(15,2) NOT NULL DEFAULT 0,  -- principal withholding not made
    NFC_VLR5  NUMERIC(15,2) NOT NULL DEFAULT 0,  -- services under special retirement, 15 years
    NFC_VLR6  NUMERIC(15,2) NOT NULL DEFAULT 0,  -- ... 20 years
    NFC_VLR7  NUMERIC(15,2) NOT NULL DEFAULT 0,  -- ... 25 years
    NFC_VLR8  NUMERIC(15,2) NOT NULL DEFAULT 0,  -- additional withholding not made
    CONSTRAINT PK_CTBREINF_NF_COMPL PRIMARY KEY (NFC_EMP, NFC_ALM, NFC_FOR, NFC_DOC)
);
CREATE INDEX IX_CTBREINF_NF_COMPL_EMI ON CTBREINF_NF_COMPL (NFC_EMP, NFC_ALM, NFC_FOR, NFC_EMI);

-- R-4010 payment records, one per company, period, beneficiary and thirteenth-salary flag.
-- The column order is part of the contract: the program inserts by position.
CREATE TABLE CTBREINF_4010 (
    RI_EMP      VARCHAR(3)  NOT NULL,  -- company code
    RI_COM      VARCHAR(7)  NOT NULL,  -- period MM/YYYY
    RI_13       CHAR(1)     NOT NULL,  -- 'S' thirteenth salary, 'N' otherwise
    RI_CPF      VARCHAR(11) NOT NULL,  -- beneficiary's CPF, digits
    RI_NOM      VARCHAR(60),
    RI_DE1_CPF  VARCHAR(11),           -- dependant: CPF, digits
    RI_DE1_TIP  INTEGER,               -- relationship: editor list index, -1 none
    RI_DE1_DES  VARCHAR(30),           -- description
    RI_DE2_CPF  VARCHAR(11),
    RI_DE2_TIP  INTEGER,
    RI_DE2_DES  VARCHAR(30),
    RI_DE3_CPF  VARCHAR(11),
    RI_DE3_TIP  INTEGER,
    RI_DE3_DES  VARCHAR(30),
    RI_DE4_CPF  VARCHAR(11),
    RI_DE4_TIP  INTEGER,
    RI_DE4_DES  VARCHAR(30),
    RI_DE5_CPF  VARCHAR(11),
    RI_DE5_TIP  INTEGER,
    RI_DE5_DES  VARCHAR(30),
    RI_REN_COD  VARCHAR(5),            -- nature of income
    RI_REN_DAT  VARCHAR(10) CHECK (date(RI_REN_DAT, '+0 days') IS RI_REN_DAT),  -- date of the taxable event
    RI_VLR_BRU  NUMERIC(15,2) NOT NULL DEFAULT 0,  -- gross income
    RI_VLR_TRI  NUMERIC(15,2) NOT NULL DEFAULT 0,  -- taxable income
    RI_VLR_IR   NUMERIC(15,2) NOT NULL DEFAULT 0,  -- income tax
    RI_RRA      CHAR(1)     NOT NULL DEFAULT 'N',  -- 'S' received cumulatively
    CONSTRAINT PK_CTBREINF_4010 PRIMARY KEY (RI_EMP, RI_COM, RI_CPF, RI_13)
);

-- R-4020 payment records, one per company, period and beneficiary. Inserted by position.
CREATE TABLE CTBREINF_4020 (
    RI_EMP      VARCHAR(3)  NOT NULL,
    RI_COM      VARCHAR(7)  NOT NULL,  -- period MM/YYYY
    RI_CNPJ     VARCHAR(14) NOT NULL,  -- beneficiary's CNPJ, digits
    RI_NOM      VARCHAR(60),
    RI_REN_COD  VARCHAR(5),
    RI_REN_DAT  VARCHAR(10) CHECK (date(RI_REN_DAT, '+0 days') IS RI_REN_DAT),
    RI_VLR_BRU  NUMERIC(15,2) NOT NULL DEFAULT 0,  -- gross
    RI_VLR_BAS  NUMERIC(15,2) NOT NULL DEFAULT 0,  -- income-tax base
    RI_VLR_IR   NUMERIC(15,2) NOT NULL DEFAULT 0,
    RI_AGR_BAS  NUMERIC(15,2) NOT NULL DEFAULT 0,  -- aggregated withholding: base
    RI_AGREG    NUMERIC(15,2) NOT NULL DEFAULT 0,  -- aggregated withholding: value
    RI_CSL_BAS  NUMERIC(15,2) NOT NULL DEFAULT 0,
    RI_CSLL     NUMERIC(15,2) NOT NULL DEFAULT 0,
    RI_COF_BAS  NUMERIC(15,2) NOT NULL DEFAULT 0,
    RI_COFINS   NUMERIC(15,2) NOT NULL DEFAULT 0,
    RI_PIS_BAS  NUMERIC(15,2) NOT NULL DEFAULT 0,
    RI_PIS      NUMERIC(15,2) NOT NULL DEFAULT 0,
    CONSTRAINT PK_CTBREINF_4020 PRIMARY KEY (RI_EMP, RI_COM, RI_CNPJ)
);

-- Protocol log: one row per event sent. Inserted by position; rows are never changed by
-- the program (other ERP programs fill PR_RECIBO). A send may be logged twice in the same
-- second, so there is no unique key. Oracle refuses an empty key ('' is NULL there); the
-- check keeps that here.
CREATE TABLE CTBREINF_PROTOCOL (
    PR_EMP       VARCHAR(3)  NOT NULL,  -- company code
    PR_REG       VARCHAR(6)  NOT NULL,  -- event code, "R-2010"
    PR_COD       VARCHAR(20) NOT NULL CHECK (PR_COD <> ''),  -- event key
    PR_DAT       VARCHAR(10) CHECK (date(PR_DAT, '+0 days') IS PR_DAT),  -- date of the send
    PR_HOR       VARCHAR(8),            -- time of the send, hh:nn:ss
    PR_SEQ       VARCHAR(17),           -- sortable stamp "yyyymmdd hh:nn:ss"
    PR_PROTOCOL  VARCHAR(60),           -- delivery protocol of the event
    PR_SIT       VARCHAR(1),            -- marker, '0' when logged by the program
    PR_RECIBO    VARCHAR(60)            -- receipt number
);
CREATE INDEX IX_CTBREINF_PROTOCOL ON CTBREINF_PROTOCOL (PR_EMP, PR_REG, PR_COD, PR_DAT, PR_HOR);
