// The CSV import of payment records (R-4010 and R-4020) on a SQLite copy of the demo ERP
// schema: header, separators, quotes, line breaks, code pages and every field's checks.
// Either the whole file is written or nothing is: the tables hold exactly the records
// the import says it wrote, and are emptied again for the next input.
#include <cstdlib>

#include "apoio_fuzz.h"
#include "workflow/BancoDados.h"
#include "workflow/ImportacaoPagamentos.h"

namespace {

struct TBancoFuzz {
    TBancoFuzz() {
        const std::string arquivo = pasta.Arquivo("erp.sqlite");
        const std::string comando = "sqlite3 '" + arquivo + "' < '" NV_SOURCE_DIR
                                    "/demo/schema-sqlite.sql' >/dev/null 2>&1";
        if (std::system(comando.c_str()) != 0) std::abort();
        nv::TArgumentosERP a;
        a.FormatoDataSQL = "yyyy-mm-dd";
        a.Protocolo = "sqlite";
        a.Host = "localhost";
        a.Banco = arquivo;
        a.Usuario = "fuzz";
        a.CodEmpresa = "001";
        if (!banco.Conectar(a)) std::abort();
    }
    int Contar(const char* tabela) {
        QSqlQuery q = banco.Abrir(QString("SELECT COUNT(*) FROM ") + tabela);
        return q.next() ? q.value(0).toInt() : -1;
    }

    nvfuzz::TPastaFuzz pasta;
    nv::TBancoDados banco;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    static TBancoFuzz b;
    const std::string csv = nvfuzz::Texto(dados, tamanho);
    const struct {
        nv::TTipoEventoReinf evento;
        const char* tabela;
    } casos[] = {{nv::TTipoEventoReinf::teR4010, "CTBREINF_4010"},
                 {nv::TTipoEventoReinf::teR4020, "CTBREINF_4020"}};
    for (const auto& c : casos) {
        const nv::TResultadoImportacao r = nv::ImportarPagamentos(b.banco, c.evento, "001", csv);
        nvfuzz::Verificar(b.banco.NivelTransacao() == 0);
        if (!r.Erros.empty()) {
            nvfuzz::Verificar(r.Gravados == 0);
            for (const auto& e : r.Erros) nvfuzz::Verificar(!e.Texto().empty());
        }
        nvfuzz::Verificar(b.Contar(c.tabela) == r.Gravados);
        if (r.Gravados > 0) b.banco.Executar(QString("DELETE FROM ") + c.tabela);
    }
    return 0;
}
