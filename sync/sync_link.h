// The link between a master deck (MyServer) and sync decks (MyClient).
#pragma once

#include "MyClient.h"
#include "MyServer.h"
#include "link_names.h"
