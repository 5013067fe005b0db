// The model archive's password.
#pragma once

// The archive password, held scrambled until first asked for.
const char* GetEncryptionKey();
