// The signer against the test vectors AWS publishes: its signature test suite (get-vanilla and
// the header cases) and the S3 guide's example of a GET with a range.
#include "host/S3Signer.h"

#include <gtest/gtest.h>

namespace {

const QByteArray emptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

S3Signer::Credentials suite() {
    return {"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "us-east-1", "service"};
}

}  // namespace

TEST(S3Signer, TheTestSuitesRequests) {
    const S3Signer::Request vanilla{
        "GET",
        "/",
        {},
        {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}},
        emptyHash};
    EXPECT_EQ(S3Signer::canonicalRequest(vanilla),
              "GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
              "host;x-amz-date\n" +
                  emptyHash);
    EXPECT_EQ(S3Signer::authorization(vanilla, suite(), "20150830T123600Z"),
              "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request,"
              "SignedHeaders=host;x-amz-date,"
              "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");

    // Headers: names in lower case and sorted, values of one name joined in the order sent,
    // values trimmed with runs of spaces as one.
    const S3Signer::Request order{"GET",
                                  "/",
                                  {},
                                  {{"Host", "example.amazonaws.com"},
                                   {"My-Header1", "value4"},
                                   {"My-Header1", "value1"},
                                   {"My-Header1", "value3"},
                                   {"My-Header1", "value2"},
                                   {"X-Amz-Date", "20150830T123600Z"}},
                                  emptyHash};
    EXPECT_EQ(S3Signer::canonicalRequest(order),
              "GET\n/\n\nhost:example.amazonaws.com\nmy-header1:value4,value1,value3,value2\n"
              "x-amz-date:20150830T123600Z\n\nhost;my-header1;x-amz-date\n" +
                  emptyHash);
    const S3Signer::Request trim{"GET",
                                 "/",
                                 {},
                                 {{"Host", "example.amazonaws.com"},
                                  {"My-Header1", " value1"},
                                  {"My-Header2", " \"a   b   c\""},
                                  {"X-Amz-Date", "20150830T123600Z"}},
                                 emptyHash};
    EXPECT_EQ(S3Signer::canonicalRequest(trim),
              "GET\n/\n\nhost:example.amazonaws.com\nmy-header1:value1\nmy-header2:\"a b c\"\n"
              "x-amz-date:20150830T123600Z\n\nhost;my-header1;my-header2;x-amz-date\n" +
                  emptyHash);
}

TEST(S3Signer, TheS3GuidesGetWithARange) {
    const S3Signer::Credentials credentials{"AKIAIOSFODNN7EXAMPLE",
                                            "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
    const S3Signer::Request request{"GET",
                                    "/test.txt",
                                    {},
                                    {{"Host", "examplebucket.s3.amazonaws.com"},
                                     {"Range", "bytes=0-9"},
                                     {"x-amz-content-sha256", emptyHash},
                                     {"x-amz-date", "20130524T000000Z"}},
                                    emptyHash};
    EXPECT_EQ(S3Signer::authorization(request, credentials, "20130524T000000Z"),
              "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
              "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,"
              "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
}

// Query fields sorted by encoded name, then value, whatever order they came in; names that
// extend another sort after it.
TEST(S3Signer, QueryAndEncoding) {
    const S3Signer::Request listing{
        "GET",
        "/bucket",
        {{"prefix", "1767225600/"}, {"list-type", "2"}, {"a-b", "x"}, {"a", "z y"}, {"a", "b"}},
        {{"host", "127.0.0.1:9000"}},
        "UNSIGNED-PAYLOAD"};
    EXPECT_EQ(S3Signer::canonicalRequest(listing).split('\n').value(2),
              "a=b&a=z%20y&a-b=x&list-type=2&prefix=1767225600%2F");
    EXPECT_EQ(S3Signer::encode("AZaz09-._~ /+=%"), "AZaz09-._~%20%2F%2B%3D%25");
    EXPECT_EQ(S3Signer::encode("/files/a b", false), "/files/a%20b");
    EXPECT_EQ(S3Signer::encode("\xe1\x88\xb4"), "%E1%88%B4");  // UTF-8 bytes, upper-case hex
    EXPECT_EQ(S3Signer::sha256Hex(""), emptyHash);
}
