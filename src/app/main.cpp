// The desktop program. The ERP starts it with eight arguments (date format, database
// protocol, host, port, database, user, password, company); without any it ends at once.
#include <QApplication>
#include <string>
#include <vector>

#include "app/TForm2.h"
#include "workflow/ConfiguracoesPrograma.h"

int main(int argc, char* argv[]) {
    // Before any window or display connection: nothing to do, nothing shown.
    if (argc <= 1) return 0;
    std::vector<std::string> argumentos(argv + 1, argv + argc);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(nv::app::TForm2::kTituloAplicacao));

    nv::app::TForm2::TOpcoes opcoes;
    opcoes.Argumentos = std::move(argumentos);
    opcoes.ArquivoConfiguracoes =
        QString::fromStdString(nv::TConfiguracoesPrograma::CaminhoPadrao());
    nv::app::TForm2 janela(std::move(opcoes));
    janela.show();
    if (!janela.Iniciar()) return 1;
    return app.exec();
}
