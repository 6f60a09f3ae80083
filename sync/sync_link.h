// The link between a master deck (server) and sync decks (clients).
#pragma once

#include <wx/ipc.h>

class MyConnection : public wxConnection {
};

class MyClient : public wxClient {
public:
    MyClient();
    ~MyClient() override;
    void Disconnect();

    MyConnection* m_connection = nullptr;
};

class MyServer : public wxServer {
public:
    MyServer();
    ~MyServer() override;
    void Disconnect();
};
