// The connection light by itself: a window over a connection manager to the central server, with
// "Connect" and "Disconnect". The server is the reader's (EKLO_SERVER_URL or the built-in address);
// the account comes from EKLO_SERVER_USERNAME and EKLO_SERVER_PASSWORD.
#include "eklo_core/toolkit/application.h"
#include "eklo_reader/auth/connection_manager.h"
#include "eklo_reader/auth/server_auth_client.h"
#include "eklo_reader/ui/connection_status_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <thread>

int main(int argc, char **argv) {
    eklo::toolkit::Application qapp(argc, argv);
    using namespace eklo::reader;
    // Shared with the connecting threads, which the end of the program does not wait for.
    auto manager = std::make_shared<ConnectionManager>(resolve_server_url(), /*verify_ssl=*/true,
                                                       /*auto_reconnect=*/true);
    const QString username = qEnvironmentVariable("EKLO_SERVER_USERNAME");
    const QString password = qEnvironmentVariable("EKLO_SERVER_PASSWORD");

    QWidget window;
    window.setWindowTitle(QStringLiteral("Connection Status Widget Demo"));
    window.resize(400, 150);
    auto *column = new QVBoxLayout(&window);
    column->addWidget(new ConnectionStatusWidget(&window, manager));
    auto *row = new QHBoxLayout;
    auto *connect_button = new QPushButton(QStringLiteral("Connect"), &window);
    auto *disconnect_button = new QPushButton(QStringLiteral("Disconnect"), &window);
    QObject::connect(connect_button, &QPushButton::clicked, [manager, username, password] {
        std::thread([manager, username, password] { manager->connect(username, password); }).detach();
    });
    QObject::connect(disconnect_button, &QPushButton::clicked, [manager] { manager->disconnect(); });
    row->addWidget(connect_button);
    row->addWidget(disconnect_button);
    column->addLayout(row);
    window.show();
    return qapp.exec();
}
