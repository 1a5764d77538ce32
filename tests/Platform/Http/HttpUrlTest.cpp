#include "Platform/Http/HttpUrl.h"

#include <gtest/gtest.h>

TEST(HttpUrl, LogTextKeepsNeitherCredentialsNorQueryValues)
{
    const struct
    {
        const char *url;
        const char *logged;
    } cases[] = {
        {"http://host/default.asp?S=c2&QSO=1&name=t0ken&eid=7", "http://host/default.asp?S=***&QSO=***&name=***&eid=***"},
        {"https://cam:s3cret@10.0.0.5:8080/video.cgi?user=cam&pwd=s3cret", "https://10.0.0.5:8080/video.cgi?user=***&pwd=***"},
        {"http://user@host/x", "http://host/x"},
        {"http://a:b@c@host?q", "http://host?***"},
        {"http://host/p@th/x?", "http://host/p@th/x?"},
        {"http://host/a?x=1&&flag#part", "http://host/a?x=***&&***#***"},
        {"http://host/default.asp", "http://host/default.asp"},
        {"ftp://u:p@[::1]:21/f", "ftp://[::1]:21/f"},
        {"not a url ?secret", "not a url ?***"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(httpUrlLogText(QString::fromLatin1(c.url)), QString::fromLatin1(c.logged)) << c.url;
}
