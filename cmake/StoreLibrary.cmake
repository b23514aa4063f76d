# The store library: SQLCipher's amalgamation (SQLite with page encryption), compiled into qv_core
# with OpenSSL's libcrypto as its crypto provider. scripts/setup fetches its sources from their npm
# package, checks them against the published integrity hash and keeps them in the user's cache.
set(QV_SQLCIPHER_VERSION 4.5.5)
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(qv_cache_home "$ENV{XDG_CACHE_HOME}")
else()
    set(qv_cache_home "$ENV{HOME}/.cache")
endif()
set(QV_SQLCIPHER_DIR "${qv_cache_home}/quorvane/sqlcipher-${QV_SQLCIPHER_VERSION}"
    CACHE PATH "Folder holding SQLCipher's sqlite3.c and sqlite3.h (scripts/setup puts them there)")

if(NOT EXISTS "${QV_SQLCIPHER_DIR}/sqlite3.c" OR NOT EXISTS "${QV_SQLCIPHER_DIR}/sqlite3.h")
    message(FATAL_ERROR "SQLCipher ${QV_SQLCIPHER_VERSION} sources are missing from ${QV_SQLCIPHER_DIR}: "
                        "run scripts/setup, or point QV_SQLCIPHER_DIR at a folder with sqlite3.c and sqlite3.h")
endif()
file(STRINGS "${QV_SQLCIPHER_DIR}/sqlite3.c" qv_cipher_version REGEX "^#define CIPHER_VERSION_NUMBER ")
if(NOT qv_cipher_version MATCHES " ${QV_SQLCIPHER_VERSION}$")
    message(FATAL_ERROR "${QV_SQLCIPHER_DIR}/sqlite3.c is not SQLCipher ${QV_SQLCIPHER_VERSION}: run scripts/setup")
endif()

# Its own warnings are not ours to mend; it is optimised in every build, since the tests spend much
# of their time in it. The sanitizers apply to it as to our code (qv_core links them).
add_library(qv_sqlcipher OBJECT "${QV_SQLCIPHER_DIR}/sqlite3.c")
set_target_properties(qv_sqlcipher PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_compile_definitions(qv_sqlcipher
    PRIVATE _GNU_SOURCE
            SQLCIPHER_CRYPTO_OPENSSL
            SQLITE_THREADSAFE=1
            SQLITE_ENABLE_FTS5
            SQLITE_ENABLE_SNAPSHOT
            # Sorts and temporary tables stay in memory: temporary files would not be encrypted.
            SQLITE_TEMP_STORE=2
            # A string in double quotes is never taken for a name, nor a name for a string.
            SQLITE_DQS=0
            # Deleted records are overwritten, in the plain files too.
            SQLITE_SECURE_DELETE
            SQLITE_OMIT_LOAD_EXTENSION
            SQLITE_DEFAULT_MEMSTATUS=0
            HAVE_USLEEP=1
    PUBLIC SQLITE_HAS_CODEC)
target_compile_options(qv_sqlcipher PRIVATE -w -O2 -g0)
if(QV_SANITIZE OR QV_BUILD_FUZZERS)
    # The build's sanitizers, less one check: GCC's object-size check takes SQLite's pick of one of
    # two page arrays of different lengths in balance_nonroot() for a read past the shorter one; the
    # index is within both.
    target_compile_options(qv_sqlcipher PRIVATE -fsanitize=address,undefined -fno-sanitize=object-size
                                                -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()
target_include_directories(qv_sqlcipher PUBLIC "${QV_SQLCIPHER_DIR}")
target_link_libraries(qv_sqlcipher PRIVATE OpenSSL::Crypto)

# What qv_core links: the compiled library, its header and its crypto provider, PUBLIC so that the
# tests and the windows that call SQLite themselves reach it through qv_core.
add_library(qv_store_library INTERFACE)
target_compile_definitions(qv_store_library INTERFACE SQLITE_HAS_CODEC)
target_include_directories(qv_store_library INTERFACE "${QV_SQLCIPHER_DIR}")
target_link_libraries(qv_store_library INTERFACE OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)
