// What a store answers, read with bounds: listings page by page, errors by their code, and
// anything else or anything too big as no answer.
#include "host/S3Xml.h"

#include <gtest/gtest.h>

TEST(S3Xml, AListingPage) {
    const auto page = S3Xml::listing(
        R"(<?xml version="1.0" encoding="UTF-8"?>
<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">
  <Name>uploads</Name><Prefix>1767225600/</Prefix><KeyCount>2</KeyCount>
  <IsTruncated>true</IsTruncated>
  <NextContinuationToken>1ueGcxLPRx1Tr/XYExHnhbYLgveDs2J/wm36Hy4vbOwM=</NextContinuationToken>
  <Contents><Key>1767225600/aaaa</Key><Size>12</Size></Contents>
  <Contents><Key>1767225600/b&amp;b<![CDATA[<c>]]></Key><Size>7</Size></Contents>
</ListBucketResult>)");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->keys, (QStringList{"1767225600/aaaa", "1767225600/b&b<c>"}));
    EXPECT_TRUE(page->truncated);
    EXPECT_EQ(page->nextToken, "1ueGcxLPRx1Tr/XYExHnhbYLgveDs2J/wm36Hy4vbOwM=");

    const auto last =
        S3Xml::listing("<ListBucketResult><IsTruncated>false</IsTruncated></ListBucketResult>");
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->keys.isEmpty());
    EXPECT_FALSE(last->truncated);
}

TEST(S3Xml, AnError) {
    const auto error = S3Xml::error(
        "<?xml version=\"1.0\"?><Error><Code>NoSuchBucket</Code>"
        "<Message>The specified bucket does not exist.</Message><BucketName>x</BucketName>"
        "</Error>");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, "NoSuchBucket");
    EXPECT_EQ(error->message, "The specified bucket does not exist.");
}

TEST(S3Xml, WhatIsNoAnswer) {
    const QByteArray deep = QByteArray("<ListBucketResult>") + QByteArray("<a>").repeated(10) +
                            QByteArray("</a>").repeated(10) + "</ListBucketResult>";
    QByteArray many = "<ListBucketResult>";
    for (int i = 0; i <= S3Xml::maxKeys; ++i) many += "<Contents><Key>k</Key></Contents>";
    many += "</ListBucketResult>";
    const struct {
        const char* what;
        QByteArray xml;
    } cases[] = {
        {"empty", ""},
        {"not XML", "Service Unavailable"},
        {"cut short", "<ListBucketResult><Contents><Key>a</Key>"},
        {"another root", "<Error><Code>AccessDenied</Code></Error>"},
        {"two roots", "<ListBucketResult/><ListBucketResult/>"},
        {"a document type",
         "<!DOCTYPE l [<!ENTITY e \"x\">]><ListBucketResult><Contents><Key>&e;</Key></Contents>"
         "</ListBucketResult>"},
        {"too deep", deep},
        {"too many keys", many},
        {"a key too long", "<ListBucketResult><Contents><Key>" + QByteArray(1025, 'k') +
                               "</Key></Contents></ListBucketResult>"},
        {"more to come, but not where",
         "<ListBucketResult><IsTruncated>true</IsTruncated></ListBucketResult>"},
        {"too big",
         "<ListBucketResult>" + QByteArray(S3Xml::maxBytes, ' ') + "</ListBucketResult>"},
    };
    for (const auto& c : cases) EXPECT_FALSE(S3Xml::listing(c.xml)) << c.what;
    EXPECT_FALSE(S3Xml::error("<Error><Message>no code</Message></Error>"));
    EXPECT_FALSE(S3Xml::error("<ListBucketResult/>"));
}
