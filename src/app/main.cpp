// The desktop program. The ERP starts it with eight arguments (date format, database
// protocol, host, port, database, user, password, company); without any it ends at once.
#include <QApplication>
#include <QIcon>
#include <iostream>
#include <string>
#include <vector>

#include "app/ManualEfdReinf.h"
#include "app/TForm2.h"
#include "manual/VersaoPrograma.h"
#include "workflow/ConfiguracoesPrograma.h"

int main(int argc, char* argv[]) {
    // Before any window or display connection: nothing to do, nothing shown.
    if (argc <= 1) return 0;
    if (nv::app::PedeAjuda(argc, argv)) {
        std::cout << nv::app::ManualEfdReinf().Texto();
        return 0;
    }
    if (nv::app::PedeVersao(argc, argv)) {
        std::cout << nv::LinhaVersao(nv::kPacote);
        return 0;
    }
    std::vector<std::string> argumentos(argv + 1, argv + argc);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(nv::app::TForm2::kTituloAplicacao));
    // The desktop entry and the icon installed with the program.
    QGuiApplication::setDesktopFileName(QStringLiteral("efd-reinf"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("efd-reinf")));

    nv::app::TForm2::TOpcoes opcoes;
    opcoes.Argumentos = std::move(argumentos);
    opcoes.ArquivoConfiguracoes =
        QString::fromStdString(nv::TConfiguracoesPrograma::CaminhoPadrao());
    nv::app::TForm2 janela(std::move(opcoes));
    janela.show();
    if (!janela.Iniciar()) return 1;
    return app.exec();
}
