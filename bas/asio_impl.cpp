// The compiled part of Boost.Asio, once for the whole program: every unit is
// built with BOOST_ASIO_SEPARATE_COMPILATION (see the top CMakeLists.txt), so
// the event loop, reactor and error categories are compiled here, in the base
// module every Asio user links, instead of again in each unit that includes
// an Asio header.
#include <boost/asio/impl/src.hpp>
