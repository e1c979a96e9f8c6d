// The program's settings file: read (every key of every section, the protected secrets,
// integers and Booleans in their forms, code pages, line endings), saved and read back
// unchanged, and applied to the Reinf component. The same text is also the service
// address table the settings may name. The folders the input names are replaced by the
// scratch folder before applying: applying creates the saving folder.
#include <fstream>

#include "apoio_fuzz.h"
#include "transmission/NvReinf.h"
#include "workflow/ConfiguracoesPrograma.h"

namespace {

// Every value the settings hold, in one text, to compare two readings.
std::string Resumo(const nv::TConfiguracoesPrograma& c) {
    std::string r;
    auto t = [&r](const std::string& s) { r += s + '\x1f'; };
    auto i = [&r](long long n) { r += std::to_string(n) + '\x1f'; };
    const auto& ce = c.Certificado;
    i(ce.SSLLib), i(ce.CryptLib), i(ce.HttpLib), i(ce.XmlSignLib), t(ce.Caminho), t(ce.Senha),
        t(ce.NumSerie);
    const auto& g = c.Geral;
    i(g.AtualizarXML), i(g.ExibirErroSchema), t(g.FormatoAlerta), i(g.FormaEmissao),
        i(g.VersaoDF), i(g.Salvar), i(g.RetirarAcentos), t(g.PathSalvar), t(g.PathSchemas);
    const auto& w = c.WebService;
    t(w.UF), i(w.Ambiente), i(w.Visualizar), i(w.SalvarSOAP), i(w.AjustarAut), t(w.Aguardar),
        t(w.Tentativas), t(w.Intervalo), i(w.TimeOut), i(w.SSLType), t(w.ArquivoServicos),
        t(w.CAServidor), i(w.IntervaloConsulta), i(w.TentativasConsulta);
    const auto& p = c.Proxy;
    t(p.Host), t(p.Porta), t(p.User), t(p.Pass);
    const auto& a = c.Arquivos;
    i(a.Salvar), i(a.PastaMensal), i(a.AddLiteral), i(a.SalvarPathEvento), i(a.SepararPorCNPJ),
        t(a.PathReinf), t(a.PathEvento);
    const auto& s = c.SoftwareHouse;
    t(s.RazaoSocial), t(s.CNPJ), t(s.Email), t(s.Fone), t(s.Contato);
    return r;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    nvfuzz::TPastaFuzz& pasta = nvfuzz::PastaDoProcesso();
    static const std::string chave = pasta.Arquivo("chave");
    const std::string arquivo = pasta.Arquivo("reinf.ini");
    {
        std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(dados), static_cast<std::streamsize>(tamanho));
    }

    nv::TConfiguracoesPrograma c(pasta.Caminho().string());
    c.ArquivoChave = chave;
    nvfuzz::Verificar(c.Ler(arquivo));  // never throws; a bad value keeps its default

    // What was read is saved and read back as it was (a secret that did not open is
    // saved empty, as the panel would save it).
    const std::string copia = pasta.Arquivo("copia.ini");
    bool gravado = false;
    try {
        c.Gravar(copia);
        gravado = true;
    } catch (const nv::ENvException&) {
        // A value the file cannot hold (a line break): refused with the reason.
    }
    if (gravado) {
        nv::TConfiguracoesPrograma d(pasta.Caminho().string());
        d.ArquivoChave = chave;
        nvfuzz::Verificar(d.Ler(copia));
        nvfuzz::Verificar(d.Avisos.empty());
        // [SoftwareHouse] is not written: the copy keeps the built-in values.
        d.SoftwareHouse = c.SoftwareHouse;
        nvfuzz::Verificar(Resumo(c) == Resumo(d));
    }

    c.Geral.PathSalvar = pasta.Texto();
    c.Geral.PathSchemas = NV_SCHEMAS_DIR;
    if (!c.WebService.ArquivoServicos.empty()) c.WebService.ArquivoServicos = arquivo;
    nv::TNvReinf reinf;
    try {
        c.Aplicar(reinf, "11222333000181");
        (void)reinf.LerURL("EnviarLoteEventos", 2.22);
    } catch (const nv::ENvException&) {
        // A retry text that is no number, a missing table or CA file: said and stopped.
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(pasta.Caminho(), ec))
        if (e.path().filename() != "chave") std::filesystem::remove_all(e.path(), ec);
    return 0;
}
