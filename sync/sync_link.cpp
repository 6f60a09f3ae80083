/*
 * Destroying either end of the link runs its own Disconnect.
 */
#include "sync_link.h"

MyClient::MyClient() = default;
MyClient::~MyClient() { Disconnect(); }
void MyClient::Disconnect() {}

MyServer::MyServer() = default;
MyServer::~MyServer() { Disconnect(); }
void MyServer::Disconnect() {}
