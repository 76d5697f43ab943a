#include "support/StreamDecryptor.h"

StreamDecryptor::~StreamDecryptor() = default;
