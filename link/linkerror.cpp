/*
 * Builds the message from the code, then keeps the code itself.
 */
#include "link/linkerror.h"

#include "link/socketerror.h"

ESocketError::ESocketError(int code) : ELinkError(SocketErrorMessage(code)), FCode(code) {}
