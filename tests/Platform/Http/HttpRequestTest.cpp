#include "Platform/Http/HttpRequest.h"

#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

using Server = LoopbackHttpServer;

TEST(HttpRequest, GetReturnsStatusHeadersAndBody)
{
    Server server;
    server.route("/hello", Server::reply({201, "hello world", {{"X-Test", "yes"}}}));
    HttpRequest request;
    request.setUrl(server.url("/hello?a=1"));
    ASSERT_TRUE(request.send()) << request.errorText().toStdString();
    EXPECT_EQ(request.statusCode(), 201);
    EXPECT_EQ(request.statusText(), "Created");
    EXPECT_EQ(request.header("x-test"), "yes");
    EXPECT_EQ(request.contentLength(), 11);
    QByteArray body;
    ASSERT_TRUE(request.read(body, 0));
    EXPECT_EQ(body, "hello world");
    EXPECT_TRUE(request.atEnd());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().at(0).query, "a=1");
}
