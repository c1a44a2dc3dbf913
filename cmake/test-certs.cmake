# Makes the test certificate authority and one server certificate for every
# test host, once per build tree. Only tests use them.
set(VORLU_TEST_CERT_DIR ${PROJECT_BINARY_DIR}/test-certs)
set(VORLU_TEST_HOSTS "${VORLU_PLATFORM_HOST} ${VORLU_PLATFORM_SECOND_HOST} ${VORLU_PLATFORM_DOMAIN} deep.sub.${VORLU_PLATFORM_DOMAIN} other.test")
if(NOT EXISTS ${VORLU_TEST_CERT_DIR}/server.pem)
  file(MAKE_DIRECTORY ${VORLU_TEST_CERT_DIR})
  find_program(OPENSSL_BIN openssl REQUIRED)
  set(san "DNS:${VORLU_PLATFORM_HOST},DNS:${VORLU_PLATFORM_SECOND_HOST},DNS:${VORLU_PLATFORM_DOMAIN},DNS:*.${VORLU_PLATFORM_DOMAIN},DNS:deep.sub.${VORLU_PLATFORM_DOMAIN},DNS:other.test,DNS:localhost,IP:127.0.0.1")
  file(WRITE ${VORLU_TEST_CERT_DIR}/server.ext "subjectAltName=${san}\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
  execute_process(COMMAND ${OPENSSL_BIN} req -x509 -newkey rsa:2048 -nodes -days 3650
      -subj "/CN=vorlu test CA" -keyout ca.key -out ca.pem
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
    WORKING_DIRECTORY ${VORLU_TEST_CERT_DIR} RESULT_VARIABLE r1 OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${OPENSSL_BIN} req -newkey rsa:2048 -nodes -subj "/CN=${VORLU_PLATFORM_HOST}"
      -keyout server.key -out server.csr
    WORKING_DIRECTORY ${VORLU_TEST_CERT_DIR} RESULT_VARIABLE r2 OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${OPENSSL_BIN} x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial
      -days 3650 -extfile server.ext -out server.pem
    WORKING_DIRECTORY ${VORLU_TEST_CERT_DIR} RESULT_VARIABLE r3 OUTPUT_QUIET ERROR_QUIET)
  if(r1 OR r2 OR r3)
    file(REMOVE ${VORLU_TEST_CERT_DIR}/server.pem)
    message(FATAL_ERROR "could not make the test certificates")
  endif()
endif()
